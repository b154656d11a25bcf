// The literal/length code lengths of a block header in real mode: the
// pre-tree's items, read with the bit window in registers (compiled 16-bit
// code spends about twice the instructions on an item). The same steps as
// archive/decoder.cpp's read_length_items, which the host runs.
//
// uint16_t read_length_items(uint16_t n): EAX = n (1-510). Reads items
// until the first n lengths are known: those not 0 go into
// decoder.symbol_lengths (cleared before) and codes_in_use (its counts
// cleared before). Returns how far it got: n, or less where a run of zeros
// would go past n. The header's bytes come from the symbol loop's run of
// the read-ahead block, and through decode_fetch_slow when that is used up,
// each at the same point of the stream as in C++.
//
// Registers: EDX the bit window (the next bits from bit 31 down), BP its
// valid bits (16-23 between the items), SI the next length's index, DI the
// next place in codes_in_use's list, BX the pre-tree symbol, CX shift counts
// (CH stays 0).
#include "archive/codes_in_use.h"
#include "archive/decoder_state.h"

        .code16
        .text
        .globl  read_length_items
        .type   read_length_items, @function
read_length_items:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        movw    %ax, items_wanted
        movl    decoder+DECODER_BIT_WINDOW, %edx
        movw    decoder+DECODER_BIT_COUNT, %bp
        xorl    %esi, %esi
        movl    $codes_in_use+CODES_IN_USE_SYMBOL, %edi
        xorl    %ecx, %ecx
length_items_next:
        movl    %edx, %ebx
        shrl    $(32 - LH5_AUX_TABLE_BITS), %ebx
        movw    decoder+DECODER_AUX_LOOKUP(,%ebx,2), %bx
        cmpw    $LH5_PRETREE, %bx
        jae     length_items_tree
length_items_found:
        movb    decoder+DECODER_AUX_LENGTHS(%bx), %cl
        shll    %cl, %edx
        subw    %cx, %bp
        cmpw    $16, %bp
        jb      length_items_refill
length_items_refilled:
        subw    $2, %bx                 // the length, for pre-tree symbols 3-18
        jbe     length_items_zeros
        movb    %bl, decoder+DECODER_SYMBOL_LENGTHS(%si)
        incw    codes_in_use+CODES_IN_USE_COUNT(,%ebx,2)
        movw    %si, (%di)
        addw    $2, %di
        incw    %si
        cmpw    items_wanted, %si
        jb      length_items_next
length_items_done:
        movl    %edx, decoder+DECODER_BIT_WINDOW
        movw    %bp, decoder+DECODER_BIT_COUNT
        subw    $codes_in_use+CODES_IN_USE_SYMBOL, %di
        shrw    $1, %di
        movw    %di, codes_in_use+CODES_IN_USE_SYMBOLS
        movzwl  %si, %eax
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl

length_items_refill:
        call    header_bits_refill
        jmp     length_items_refilled

        // A run of zeros: symbol 0 one, 1 the next 4 bits + 3, 2 the next
        // 9 bits + 20 (BX is the symbol less 2).
length_items_zeros:
        incw    %bx
        js      length_items_one_zero
        jz      length_items_short_run
        movl    %edx, %ebx
        shrl    $(32 - 9), %ebx
        addw    $20, %bx
        movb    $9, %cl
        jmp     length_items_run
length_items_short_run:
        movl    %edx, %ebx
        shrl    $(32 - 4), %ebx
        addw    $3, %bx
        movb    $4, %cl
length_items_run:
        shll    %cl, %edx
        subw    %cx, %bp
        cmpw    $16, %bp
        jae     length_items_zeros_read
        call    header_bits_refill
        jmp     length_items_zeros_read
length_items_one_zero:
        movw    $1, %bx
length_items_zeros_read:
        addw    %si, %bx
        cmpw    items_wanted, %bx
        ja      length_items_done       // past the count: the caller refuses the table
        movw    %bx, %si
        cmpw    items_wanted, %si
        jb      length_items_next
        jmp     length_items_done

        // Codes longer than the lookup bits: down the tree, a bit of the
        // 16-bit buffer at a time from the first one past the table's.
length_items_tree:
        movl    %edx, %ecx
        shrl    $16, %ecx
        movw    $(1 << (15 - LH5_AUX_TABLE_BITS)), %ax
1:      testw   %ax, %cx
        jz      2f
        movw    decoder+DECODER_BRANCH1(,%ebx,2), %bx
        jmp     3f
2:      movw    decoder+DECODER_BRANCH0(,%ebx,2), %bx
3:      shrw    $1, %ax
        cmpw    $LH5_PRETREE, %bx
        jae     1b
        xorl    %ecx, %ecx
        jmp     length_items_found

        // Tops the window up to 16 valid bits or more, a packed byte at a
        // time right below the valid ones. Keeps all but EAX and CX.
header_bits_refill:
        subw    $1, decoder+DECODER_FETCH_AVAIL
        jb      header_bits_slow
        movw    decoder+DECODER_FETCH_SEGMENT, %fs
        movzwl  decoder+DECODER_FETCH_OFFSET, %eax
        incw    decoder+DECODER_FETCH_OFFSET
        movzbl  %fs:(%eax), %eax
header_bits_merge:
        movw    $24, %cx
        subw    %bp, %cx
        shll    %cl, %eax
        orl     %eax, %edx
        addw    $8, %bp
        cmpw    $16, %bp
        jb      header_bits_refill
        ret
header_bits_slow:
        movw    $0, decoder+DECODER_FETCH_AVAIL
        pushl   %edx
        calll   decode_fetch_slow
        popl    %edx
        movzbl  %al, %eax
        xorl    %ecx, %ecx
        jmp     header_bits_merge

        .bss
        .balign 2
items_wanted:
        .skip   2
