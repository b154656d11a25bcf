// The decoder's symbol loop in real mode: the loop of decode_block
// (archive/host/decode_block.cpp has it in C++ for the host) written out by
// hand, because there it runs once for every literal and match of the
// archive and compiled 16-bit code spends half its instructions on prefixes
// and register shuffles. It works on the decoder's state record, whose
// field offsets it takes from archive/decoder_state.h.
//
// uint8_t* decode_run(uint8_t* out): EAX = out; decodes into out until it
// reaches run_end, or until a match does not fit in what is left of the
// request or runs across the end of the window: then copy_left and
// copy_from hold the match for copy_pending. Returns the new out.
//
// Registers in the loop:
//   EDX  the bit window: the next bits of the stream from bit 31 down
//   BP   the valid bits in EDX less 16: the 16-bit look-ahead is topped up
//        whenever BP goes below 0, one packed byte at a time, exactly as the
//        C++ loop does
//   DI   out;  FS:SI the next packed byte in the read-ahead block, of which
//        fetch_avail may be taken without asking (decode_fetch_slow does
//        everything else)
//   ECX  shift counts (its upper 24 bits stay 0)
#include "archive/decoder_state.h"

        .code16

// The loop's registers from the state in memory, and back: for the C++
// routines the state is exactly that of the C++ loop.
        .macro  load_state
        movl    decoder+DECODER_BIT_WINDOW, %edx
        movw    decoder+DECODER_BIT_COUNT, %bp
        subw    $16, %bp
        movw    decoder+DECODER_FETCH_SEGMENT, %fs
        movw    decoder+DECODER_FETCH_OFFSET, %si
        xorl    %ecx, %ecx
        .endm
        .macro  save_state
        call    decode_run_exact
        movl    %edx, decoder+DECODER_BIT_WINDOW
        addw    $16, %bp
        movw    %bp, decoder+DECODER_BIT_COUNT
        movw    %si, decoder+DECODER_FETCH_OFFSET
        .endm

// The next two packed bytes of the run into the window, right below its
// valid bits (BP below 0).
        .macro  take_word
        movzwl  %fs:(%si), %eax
        addw    $2, %si
        xchgb   %al, %ah
        movw    %bp, %cx                // the word goes right below the valid bits
        negw    %cx
        shll    %cl, %eax
        orl     %eax, %edx
        addw    $16, %bp
        .endm

// After a consume (SUB from BP): tops the look-ahead up when BP went below 0,
// two bytes at a time while the run has them; then the window may hold a
// byte more than the C++ loop would have fetched by now (up to 31 bits),
// which decode_run_exact gives back before the state is handed to C++. With
// fewer than two in the run, decode_run_refill_one takes them one by one,
// each when it is needed, so that the read-ahead block is refilled at the
// same moment as in C++. Keeps BX.
        .macro  top_up
        jns     .Ltopped\@
        subw    $2, decoder+DECODER_FETCH_AVAIL
        jb      .Lshort\@
        take_word
.Ltopped\@:
        .pushsection .text.decode_run_short, "ax"
.Lshort\@:
        addw    $2, decoder+DECODER_FETCH_AVAIL
        call    decode_run_refill_one
        jmp     .Ltopped\@
        .popsection
        .endm

// BX = a node of the code with that many symbols: down its tree, a bit of
// the window at a time from the bit given, until BX is a symbol.
        .macro  walk_tree first_bit, symbols
        movl    $\first_bit, %eax
.Lwalk\@:
        testl   %eax, %edx
        jz      .Lzero\@
        movw    decoder+DECODER_BRANCH1(,%ebx,2), %bx
        jmp     .Lnext\@
.Lzero\@:
        movw    decoder+DECODER_BRANCH0(,%ebx,2), %bx
.Lnext\@:
        shrl    $1, %eax
        cmpw    $\symbols, %bx
        jae     .Lwalk\@
        .endm

        .text
        .globl  decode_run
        .type   decode_run, @function
decode_run:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        movl    %eax, %edi
        load_state
        xorl    %ebx, %ebx
decode_run_top:
        subw    $1, decoder+DECODER_BLOCK_SYMBOLS_LEFT  // 0 read as the count gives 65536 symbols
        jb      decode_run_header
decode_run_symbol:
        movl    %edx, %ebx
        shrl    $(32 - LH5_SYMBOL_TABLE_BITS), %ebx
        movzwl  decoder+DECODER_SYMBOL_LOOKUP(,%ebx,2), %ebx
        cmpw    $LH5_LITERALS, %bx
        jae     decode_run_not_literal
decode_run_literal:
        movb    decoder+DECODER_SYMBOL_LENGTHS(%bx), %cl
        shll    %cl, %edx
        subw    %cx, %bp
        top_up
        movb    %bl, (%di)
        incw    %di
        cmpw    decoder+DECODER_RUN_END, %di
        jb      decode_run_top
        jmp     decode_run_done
decode_run_not_literal:
        cmpw    $LH5_SYMBOLS, %bx
        jae     decode_run_symbol_tree
decode_run_match:
        movb    decoder+DECODER_SYMBOL_LENGTHS(%bx), %cl
        shll    %cl, %edx
        subw    %cx, %bp
        top_up
        subw    $LH5_MATCH_BIAS, %bx    // the match length
        movw    %bx, decoder+DECODER_MATCH_LENGTH
        movl    %edx, %ebx
        shrl    $(32 - LH5_AUX_TABLE_BITS), %ebx
        movw    decoder+DECODER_AUX_LOOKUP(,%ebx,2), %bx
        cmpw    $LH5_POSITIONS, %bx
        jae     decode_run_position_tree
decode_run_position_found:
        movb    decoder+DECODER_POSITION_BITS(%bx), %cl // the code and the extra bits at once
        cmpb    $16, %cl
        ja      decode_run_position_long
        xorl    %eax, %eax
        shldl   %cl, %edx, %eax
        andw    extra_mask(,%ebx,2), %ax
        addw    distance_base(,%ebx,2), %ax
        movw    %ax, %bx                // the distance
        shll    %cl, %edx
        subw    %cx, %bp
        top_up

        // The source: distance bytes back, within the window.
decode_run_source:
        movw    %di, %ax
        subw    %bx, %ax
        subw    decoder+DECODER_RUN_BUFFER, %ax
        andw    $LH5_WINDOW_MASK, %ax
        addw    decoder+DECODER_RUN_BUFFER, %ax
        movw    decoder+DECODER_MATCH_LENGTH, %cx
        cmpw    decoder+DECODER_MATCH_LIMIT, %di
        jae     decode_run_room         // near the end of the request
decode_run_fits:
        cmpw    %di, %ax
        jae     decode_run_ahead
        cmpw    $16, %cx
        jb      decode_run_bytes
        movw    %di, %bx
        subw    %ax, %bx
        cmpw    $4, %bx
        jb      decode_run_bytes        // overlaps within a double word
decode_run_copy:
        xchgw   %ax, %si
        movw    %cx, %bx
        shrw    $2, %cx
        rep movsl
        movw    %bx, %cx
        andw    $3, %cx
        rep movsb
        xchgw   %ax, %si
        cmpw    decoder+DECODER_RUN_END, %di
        jb      decode_run_top
        jmp     decode_run_done
decode_run_bytes:
        xchgw   %ax, %si
        rep movsb
        xchgw   %ax, %si
        cmpw    decoder+DECODER_RUN_END, %di
        jb      decode_run_top
        jmp     decode_run_done

decode_run_room:
        movw    %di, %bx
        addw    %cx, %bx
        cmpw    decoder+DECODER_RUN_END, %bx
        jbe     decode_run_fits
        jmp     decode_run_pending      // past the end of the request

        // The source at or above out: the previous request's bytes, which
        // end at the end of the window.
decode_run_ahead:
        movw    %ax, %bx
        addw    %cx, %bx
        cmpw    decoder+DECODER_WINDOW_END, %bx
        ja      decode_run_pending
        cmpw    $16, %cx
        jb      decode_run_bytes
        jmp     decode_run_copy

        // A position code and extra bits of more than 16 bits together:
        // one after the other, each with its top-up.
decode_run_position_long:
        movb    decoder+DECODER_AUX_LENGTHS(%bx), %cl
        shll    %cl, %edx
        subw    %cx, %bp
        top_up
        movb    extra_bits(%bx), %cl
        xorl    %eax, %eax
        shldl   %cl, %edx, %eax
        addw    distance_base(,%ebx,2), %ax
        movw    %ax, %bx
        shll    %cl, %edx
        subw    %cx, %bp
        top_up
        jmp     decode_run_source

decode_run_pending:
        subw    decoder+DECODER_RUN_BUFFER, %ax
        movw    %ax, decoder+DECODER_COPY_FROM
        movw    %cx, decoder+DECODER_COPY_LEFT

decode_run_done:
        save_state
decode_run_stopped:                     // the state as decode_header_slow left it
        movl    %edi, %eax
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl

        // A new block: its header is read in C++, from the state in memory.
decode_run_header:
        save_state
        calll   decode_header_slow
        testb   %al, %al
        jz      decode_run_stopped      // a broken code table
        load_state
        subw    $1, decoder+DECODER_BLOCK_SYMBOLS_LEFT
        jmp     decode_run_symbol

        // Codes longer than the lookup bits: down the tree.
decode_run_symbol_tree:
        // from the bit past the ones looked up
        walk_tree (1<<(31-LH5_SYMBOL_TABLE_BITS)), LH5_SYMBOLS
        cmpw    $LH5_LITERALS, %bx
        jae     decode_run_match
        jmp     decode_run_literal

decode_run_position_tree:
        walk_tree (1<<(31-LH5_AUX_TABLE_BITS)), LH5_POSITIONS
        jmp     decode_run_position_found

        // top_up's two bytes as a routine, for decode_run_refill_one.
decode_run_refill:
        cmpw    $2, decoder+DECODER_FETCH_AVAIL
        jb      decode_run_refill_one
        subw    $2, decoder+DECODER_FETCH_AVAIL
        take_word
        ret
decode_run_refill_one:
        subw    $1, decoder+DECODER_FETCH_AVAIL
        jb      decode_run_refill_slow
        movzbl  %fs:(%si), %eax
        incw    %si
decode_run_merge:
        movw    $8, %cx                 // the byte goes right below the valid bits
        subw    %bp, %cx
        shll    %cl, %eax
        orl     %eax, %edx
        addw    $8, %bp
        js      decode_run_refill
        ret
decode_run_refill_slow:
        movw    $0, decoder+DECODER_FETCH_AVAIL
        movw    %si, decoder+DECODER_FETCH_OFFSET
        pushl   %edx
        pushl   %ebx
        calll   decode_fetch_slow
        popl    %ebx
        popl    %edx
        movw    decoder+DECODER_FETCH_SEGMENT, %fs
        movw    decoder+DECODER_FETCH_OFFSET, %si
        movzbl  %al, %eax
        xorl    %ecx, %ecx
        jmp     decode_run_merge

        // Gives back the last byte fetched when the window holds 24 bits or
        // more: the state is then the one the C++ loop has at this point.
decode_run_exact:
        cmpw    $8, %bp
        jl      1f
        subw    $8, %bp
        decw    %si
        incw    decoder+DECODER_FETCH_AVAIL
        movw    $16, %cx                // the bits below the valid ones are 0
        subw    %bp, %cx
        orl     $-1, %eax
        shll    %cl, %eax
        andl    %eax, %edx
1:      ret

        .section .rodata
// Per position class p: its extra bits (p - 1, none for 0 and 1), a mask
// of that many bits, and the distance they are added to: 1, 2, then
// 2^(p-1) + 1.
extra_bits:
        .byte   0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12
        .balign 2
extra_mask:
        .word   0, 0, 1, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095
distance_base:
        .word   1, 2, 3, 5, 9, 17, 33, 65, 129, 257, 513, 1025, 2049, 4097

