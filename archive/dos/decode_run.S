// The decoder's symbol loop in real mode: the loop of decode_block
// (archive/host/decode_block.cpp has it in C++ for the host) written out by
// hand, because there it runs once for every literal and match of the
// archive and compiled 16-bit code spends half its instructions on prefixes
// and register shuffles. It works on the decoder's state record, whose
// field offsets it takes from archive/decoder_state.h, and reads the
// literal/length table in the entries of archive/dos/symbol_table_entry.h.
//
// uint8_t* decode_run(uint8_t* out): EAX = out; decodes into out until it
// reaches run_end, or until a match does not fit in what is left of the
// request or runs across the end of the window: then copy_left and
// copy_from hold the match for copy_pending. Returns the new out.
//
// The emulated CPU it is measured on charges one cycle per instruction and
// one per repetition of a string instruction, whatever they do, so the
// paths are laid out to take as few instructions as they can: symbols are
// decoded in batches, each at most the block's symbols left and few enough
// that their packed bytes are surely in the run of the read-ahead block
// (at most 44 bits a symbol), so that the bit window is topped up without
// asking. Near the end of the run, decode_symbol_exact does one symbol at a
// time in C++, fetching each byte where the C++ loop does.
//
// Registers in the loop:
//   EDX  the bit window: the next bits of the stream from bit 31 down, with
//        spare_bits + 16 of them valid (16-31); topped up 16 bits at a time
//        whenever fewer than 16 are left
//   DI   out;  FS:BP the next packed byte in the read-ahead block
//   CX   the table entry: CL the code length (a shift count) and flags, CH
//        the byte or match length - 3; then shift and copy counts
//   BX   a match's length - 3;  AX its distance;  SI its source
#include "archive/decoder_state.h"
#include "symbol_lookup_bits.h"

        .code16

        .section .bss
        .balign 2
batch_left:                             // symbols of the batch still to decode
        .skip   2
fetch_end:                              // the end of the run of packed bytes
        .skip   2
spare_bits:                             // valid bits in the window less 16
        .skip   1

        .text

// The loop's registers from the state in memory, and back: for the C++
// routines the state is exactly that of the C++ loop.
        .macro  load_state
        movl    decoder+DECODER_BIT_WINDOW, %edx
        movb    decoder+DECODER_BIT_COUNT, %al
        subb    $16, %al
        movb    %al, spare_bits
        movw    decoder+DECODER_FETCH_SEGMENT, %fs
        movw    decoder+DECODER_FETCH_OFFSET, %bp
        movw    %bp, %ax
        addw    decoder+DECODER_FETCH_AVAIL, %ax
        movw    %ax, fetch_end
        .endm
        .macro  save_state
        call    decode_run_exact
        movl    %edx, decoder+DECODER_BIT_WINDOW
        movzbw  spare_bits, %ax
        addw    $16, %ax
        movw    %ax, decoder+DECODER_BIT_COUNT
        movw    %bp, decoder+DECODER_FETCH_OFFSET
        movw    fetch_end, %ax
        subw    %bp, %ax
        movw    %ax, decoder+DECODER_FETCH_AVAIL
        .endm

// After a consume that left fewer than 16 valid bits (spare_bits below 0):
// the next two packed bytes right below the valid ones. A rotation by
// spare_bits (16 + the valid bits, modulo 32) puts them there. Keeps BX, CH
// and AX; takes ESI and CL.
        .macro  refill
        movzwl  %fs:(%bp), %esi
        addw    $2, %bp
        rolw    $8, %si
        movb    spare_bits, %cl
        rorl    %cl, %esi
        orl     %esi, %edx
        addb    $16, spare_bits
        .endm

// Drops CL (at most 16) bits and tops the window up.
        .macro  consume
        shll    %cl, %edx
        subb    %cl, spare_bits
        jnc     .Lconsumed\@
        refill
.Lconsumed\@:
        .endm

// A match of length CX from SI at distance AL (1-3), then the next symbol;
// with check, the request may be full after it.
        .macro  short_tail check
        .if     \check
        cmpw    decoder+DECODER_RUN_END, %di
        jae     decode_run_after_symbol
        .endif
        next_symbol
        .endm
        .macro  short_copy check
        cmpb    $1, %al
        jne     .Lbytes\@
        movzbl  (%si), %eax
        cmpw    $8, %cx
        jb      .Lfill\@
        imull   $0x01010101, %eax, %eax
        movw    %cx, %bx
        shrw    $2, %cx
        rep stosl
        movw    %bx, %cx
        andw    $3, %cx
.Lfill\@:
        rep stosb
        short_tail \check
.Lbytes\@:
        rep movsb
        short_tail \check
        .endm

// The end of a symbol: the next one of the batch, or a new batch.
        .macro  next_symbol
        decw    batch_left
        jnz     decode_run_symbol
        jmp     decode_run_batch
        .endm

// \reg = a node of the code with that many symbols: down its tree, a bit of
// the window at a time from the bit given, until \reg is a symbol. Takes EAX.
        .macro  walk_tree first_bit, symbols, reg, reg32
        movl    $\first_bit, %eax
.Lwalk\@:
        testl   %eax, %edx
        jz      .Lzero\@
        movw    decoder+DECODER_BRANCH1(,\reg32,2), \reg
        jmp     .Lnext\@
.Lzero\@:
        movw    decoder+DECODER_BRANCH0(,\reg32,2), \reg
.Lnext\@:
        shrl    $1, %eax
        cmpw    $\symbols, \reg
        jae     .Lwalk\@
        .endm

        // void decode_run_prepare(void): the table of copies by length.
        .globl  decode_run_prepare
        .type   decode_run_prepare, @function
decode_run_prepare:
        pushl   %esi
        pushl   %edi
        movw    $copy_written_out, %si
        movw    $copy_by_length, %di
        movw    $((copy_written_out_end - copy_written_out) / 2), %cx
        rep movsw
        movw    $decode_run_copy_long, %ax
        movw    $(LH5_MAX_MATCH - 32), %cx
        rep stosw
        popl    %edi
        popl    %esi
        retl

        .globl  decode_run
        .type   decode_run, @function
decode_run:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        movl    %eax, %edi
        load_state
        jmp     decode_run_batch

// A literal's byte (CH) to out, and the next symbol.
        .macro  store_literal
        movb    %ch, (%di)
        incw    %di
        cmpw    decoder+DECODER_RUN_END, %di
        jae     decode_run_after_symbol
        next_symbol
        .endm

        // The common case first: a literal whose code is in the table. A
        // borrow from spare_bits is either a top-up to do or, for the
        // entries with flags (0x80 set), another kind of symbol.
decode_run_symbol:
        movl    %edx, %esi
        shrl    $(32 - SYMBOL_LOOKUP_BITS), %esi
        movw    decoder+DECODER_SYMBOL_LOOKUP(,%esi,2), %cx
        shll    %cl, %edx               // the count modulo 32: the flags do not shift
        subb    %cl, spare_bits
        jc      decode_run_not_plain
decode_run_literal:
        store_literal

        // The subtraction's flags tell the two apart: a literal's length
        // (1-12) leaves a small negative number, a flagged entry (-128 to
        // -32 as a signed byte) a number of the other sign or an overflow.
decode_run_not_plain:
        jl      decode_run_literal_refill

        // A match: spare_bits less 0x80 and the code length; 0x80 back, and
        // the sign says whether the window needs its top-up (or the entry is
        // a tree's, whose flags make it negative too).
decode_run_match:
        addb    $0x80, spare_bits
        js      decode_run_match_aside
decode_run_length:
        movzbl  %ch, %ebx               // the length - 3
        movl    %edx, %esi
        shrl    $(32 - LH5_AUX_TABLE_BITS), %esi
        movw    decoder+DECODER_AUX_LOOKUP(,%esi,2), %si
decode_run_position_found:
        movb    decoder+DECODER_POSITION_BITS(%si), %cl // the code and the extra bits at once
        cmpb    $16, %cl
        ja      decode_run_position_aside
        shldl   %cl, %edx, %eax
        andw    extra_mask(,%esi,2), %ax
        addw    distance_base(,%esi,2), %ax // the distance, 4 or more
        shll    %cl, %edx
        subb    %cl, spare_bits
        jc      decode_run_position_refill

        // The source: distance bytes back; below the buffer, it is in the
        // window's previous pass, at or above out. The source at least 4
        // bytes back or ahead of out: copies of double words do what a copy
        // byte by byte would.
        .macro  match_source
        movw    %di, %si
        subw    %ax, %si
        cmpw    decoder+DECODER_RUN_BUFFER, %si
        jb      decode_run_wraps
        cmpw    decoder+DECODER_MATCH_LIMIT, %di
        jae     decode_run_near_end     // near the end of the request
        jmpw    *copy_by_length(,%ebx,2)
        .endm
decode_run_source:
        match_source

decode_run_position_refill:
        refill
        match_source
decode_run_literal_refill:
        refill
        store_literal
decode_run_match_aside:
        testb   $0x20, %cl
        jnz     decode_run_symbol_tree
        refill
        jmp     decode_run_length

decode_run_wraps:
        addw    $LH5_WINDOW, %si
        leaw    3(%bx,%si), %cx
        cmpw    decoder+DECODER_WINDOW_END, %cx
        ja      decode_run_pending      // across the end of the window
        cmpw    decoder+DECODER_MATCH_LIMIT, %di
        jae     decode_run_near_end
        jmpw    *copy_by_length(,%ebx,2)
decode_run_near_end:
        leaw    3(%bx,%di), %cx
        cmpw    decoder+DECODER_RUN_END, %cx
        ja      decode_run_pending      // past the end of the request
        leaw    3(%bx), %cx
        rep movsb
        cmpw    decoder+DECODER_RUN_END, %di
        jae     decode_run_after_symbol
        next_symbol

decode_run_pending:
        subw    decoder+DECODER_RUN_BUFFER, %si
        movw    %si, decoder+DECODER_COPY_FROM
        leaw    3(%bx), %cx
        movw    %cx, decoder+DECODER_COPY_LEFT
        jmp     decode_run_after_symbol

        // Everything the one test after the position lookup sent aside: a
        // tree node, the classes of distances 1-4, more than 16 bits.
decode_run_position_aside:
        testb   $POSITION_BITS_SHORT, %cl
        jz      decode_run_position_long
        cmpw    $LH5_POSITIONS, %si
        jae     decode_run_position_tree
        andb    $(0xFF & ~POSITION_BITS_SHORT), %cl
        shldl   %cl, %edx, %eax
        andw    extra_mask(,%esi,2), %ax
        addw    distance_base(,%esi,2), %ax
        consume
decode_run_distance:
        cmpw    $4, %ax
        jae     decode_run_source

        // Distances 1-3: the bytes the match has just written come round
        // again, so byte by byte (distance 1: a fill with the byte).
        movw    %di, %si
        subw    %ax, %si
        cmpw    decoder+DECODER_RUN_BUFFER, %si
        jb      decode_run_wraps
        leaw    3(%bx), %cx
        cmpw    decoder+DECODER_MATCH_LIMIT, %di
        jae     decode_run_short_near_end
        short_copy 0
decode_run_short_near_end:
        addw    %di, %cx
        cmpw    decoder+DECODER_RUN_END, %cx
        ja      decode_run_pending
        subw    %di, %cx
        short_copy 1

        // A position code and extra bits of more than 16 bits together:
        // one after the other, each with its top-up.
decode_run_position_long:
        movb    decoder+DECODER_AUX_LENGTHS(%si), %cl
        movl    %esi, %eax              // the class, across the top-up
        consume
        movl    %eax, %esi
        movb    extra_bits(%si), %cl
        xorl    %eax, %eax
        shldl   %cl, %edx, %eax
        addw    distance_base(,%esi,2), %ax
        consume
        jmp     decode_run_distance

decode_run_position_tree:
        walk_tree (1<<(31-LH5_AUX_TABLE_BITS)), LH5_POSITIONS, %si, %esi
        jmp     decode_run_position_found

        // Codes longer than the lookup bits: down the tree, then the
        // symbol's own length. The entry took no bits; its flags come back
        // (less the 0x80 returned above).
decode_run_symbol_tree:
        addb    %cl, spare_bits
        subb    $0x80, spare_bits
        movzbl  %ch, %ebx
        testb   $0x40, %cl
        jz      1f
        orw     $0x100, %bx
1:      addw    $LH5_SYMBOLS, %bx
        // from the bit past the ones looked up
        walk_tree (1<<(31-SYMBOL_LOOKUP_BITS)), LH5_SYMBOLS, %bx, %ebx
        movb    decoder+DECODER_SYMBOL_LENGTHS(%bx), %cl
        consume
        movb    %bl, %ch                // the byte, or the match length - 3
        cmpw    $LH5_LITERALS, %bx
        jb      decode_run_literal
        jmp     decode_run_length

        // A new batch of symbols, after the request's end and the block's
        // header are seen to.
decode_run_batch:
        cmpw    decoder+DECODER_RUN_END, %di
        jae     decode_run_done
        cmpw    $0, decoder+DECODER_BLOCK_SYMBOLS_LEFT
        je      decode_run_header
decode_run_symbols:                     // block_symbols_left: 0 here is 65536
        movw    fetch_end, %ax
        subw    %bp, %ax
        cmpw    $16, %ax
        jb      decode_run_exactly
        cmpb    $0, decoder+DECODER_EXACT_ONLY
        jne     decode_run_exactly
        shrw    $3, %ax                 // 8 bytes a symbol and more: 44 bits and 15 looked ahead
        decw    %ax
        movw    decoder+DECODER_BLOCK_SYMBOLS_LEFT, %cx
        decw    %cx
        cmpw    %ax, %cx
        jae     1f
        movw    %cx, %ax
1:      incw    %ax
        movw    %ax, batch_left
        subw    %ax, decoder+DECODER_BLOCK_SYMBOLS_LEFT
        jmp     decode_run_symbol

        // One symbol in C++, from the state in memory.
decode_run_exactly:
        save_state
        movl    %edi, %eax
        calll   decode_symbol_exact
        movl    %eax, %edi
        load_state
        cmpw    $0, decoder+DECODER_COPY_LEFT
        jne     decode_run_stopped      // a match for copy_pending
        jmp     decode_run_batch

        // A new block: its header is read in C++, from the state in memory.
decode_run_header:
        save_state
        calll   decode_header_slow
        testb   %al, %al
        jz      decode_run_stopped      // a broken code table
        load_state
        jmp     decode_run_symbols

        // A symbol of the batch done, the request full or a match pending:
        // the batch's symbols not decoded go back to the block.
decode_run_after_symbol:
        decw    batch_left
        movw    batch_left, %ax
        addw    %ax, decoder+DECODER_BLOCK_SYMBOLS_LEFT
        movw    $0, batch_left
decode_run_done:
        save_state
decode_run_stopped:                     // the state as the C++ routines left it
        movl    %edi, %eax
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl

        // Gives back the last byte fetched when the window holds 24 bits or
        // more: the state is then the one the C++ loop has at this point.
decode_run_exact:
        movb    spare_bits, %cl
        cmpb    $8, %cl
        jl      1f
        subb    $8, %cl
        movb    %cl, spare_bits
        decw    %bp
        negb    %cl
        addb    $16, %cl                // the bits below the valid ones are 0
        orl     $-1, %eax
        shll    %cl, %eax
        andl    %eax, %edx
1:      ret

// The copies of matches whose source is at least 4 bytes back (or ahead
// of out), by length: up to 32 bytes written out, longer ones in double
// words and the 0-3 bytes left.
        .macro  copy_of length
decode_run_copy_\length:
        .rept   \length / 4
        movsl
        .endr
        .if     \length & 2
        movsw
        .endif
        .if     \length & 1
        movsb
        .endif
        next_symbol
        .endm

        .irp    length, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20
        copy_of \length
        .endr
        .irp    length, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32
        copy_of \length
        .endr
decode_run_copy_long:
        leaw    3(%bx), %cx
        movw    %cx, %bx
        shrw    $2, %cx
        rep movsl
        movw    %bx, %cx
        andw    $3, %cx
        rep movsb
        next_symbol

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
// Where the copy of each match length (3-256, by length - 3) starts: the
// written-out ones here, the table itself (decode_run_prepare fills it
// from these) outside the load image.
copy_written_out:
        .irp    length, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20
        .word   decode_run_copy_\length
        .endr
        .irp    length, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32
        .word   decode_run_copy_\length
        .endr
copy_written_out_end:

        .section .bss
        .balign 2
copy_by_length:
        .skip   2 * (LH5_MAX_MATCH - LH5_MIN_MATCH + 1)
