// The CRC-16 in real mode (archive/host/crc16_update.cpp has it in C++ for
// the host; archive/crc16.cpp builds the byte tables both use). With the wide
// tables (archive/dos/crc16_wide.cpp) two bytes a lookup, three instructions
// a word; without them eight bytes a round, one lookup per byte. For the
// write-behind block the bytes are copied first, with `rep movsd`.
//
// uint16_t crc16_update(uint16_t crc, const uint8_t* bytes, uint16_t count)
//     EAX = crc, EDX = bytes, ECX = count
// uint16_t crc16_copy_to(uint16_t crc, uint16_t segment, uint16_t offset,
//                        const uint8_t* bytes, uint16_t count)
//     EAX = crc, EDX = segment, ECX = offset, bytes and count on the stack
// Both return the CRC with the bytes added in AX.
// void crc16_fill_wide(uint16_t low, uint16_t high)
//     EAX, EDX = the two 64 KB segments the wide tables go to
        .code16
        .text

// A wide round's words (its loop control costs three instructions); the
// two .irp lists below name each of them.
        .set    ROUND_SHIFT, 5
        .set    ROUND_WORDS, 1 << ROUND_SHIFT

// Byte tables: one round, EAX holding four bytes, DX the CRC; the first
// dword of a round meets the CRC, the second only the tables.
        .macro  first_four
        xorw    %dx, %ax
        movzbl  %al, %ebx
        movw    crc16_tables+7*512(,%ebx,2), %dx
        movb    %ah, %bl
        xorw    crc16_tables+6*512(,%ebx,2), %dx
        shrl    $16, %eax
        movb    %al, %bl
        xorw    crc16_tables+5*512(,%ebx,2), %dx
        movb    %ah, %bl
        xorw    crc16_tables+4*512(,%ebx,2), %dx
        .endm
        .macro  second_four
        movb    %al, %bl
        xorw    crc16_tables+3*512(,%ebx,2), %dx
        movb    %ah, %bl
        xorw    crc16_tables+2*512(,%ebx,2), %dx
        shrl    $16, %eax
        movb    %al, %bl
        xorw    crc16_tables+512(,%ebx,2), %dx
        movb    %ah, %bl
        xorw    crc16_tables(,%ebx,2), %dx
        .endm

// Wide tables: word p of a round. The CRC so far XOR the word is the
// index; the two tables give the CRC after it. The CRC alternates between
// DX and BX (high halves 0), so that each word's index is a whole register.
        .macro  wide_word p
.Lword\p:
        .if     \p % 2 == 0
        xorw    2*\p(%si), %dx
        movb    %fs:(%edx), %bl
        movb    %gs:(%edx), %bh
        .else
        xorw    2*\p(%si), %bx
        movb    %fs:(%ebx), %dl
        movb    %gs:(%ebx), %dh
        .endif
        .endm

// The CRC of CX bytes at DS:SI added to DX. Changes EAX, EBX, ECX, SI, DI,
// FS and GS.
crc16_pass:
        movw    crc16_wide_low, %ax
        testw   %ax, %ax
        jz      .Lbyte_tables
        movw    %ax, %fs
        movw    crc16_wide_high, %gs
        movzwl  %dx, %edx
        xorl    %ebx, %ebx
        movw    %cx, %ax                // its low bit: an odd byte at the end
        shrw    $1, %cx
        jz      .Lodd_byte
        // The first round is entered part way, so that every round after
        // it is whole: SI moves back by the words it skips.
        movw    %cx, %di
        negw    %di
        andw    $ROUND_WORDS-1, %di
        addw    %di, %di
        subw    %di, %si
        addw    $ROUND_WORDS-1, %cx
        shrw    $ROUND_SHIFT, %cx       // rounds, the last one whole
        movw    %dx, %bx                // where an odd word looks for the CRC
        jmpw    *%cs:.Lword_entries(%di)
.Lwide_round:
        .irp    p, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        wide_word \p
        .endr
        addw    $2*ROUND_WORDS, %si
        decw    %cx
        jnz     .Lwide_round
.Lodd_byte:
        testb   $1, %al
        jz      .Lpass_done
        movb    (%si), %al
        xorb    %dl, %al
        movzbl  %al, %ebx
        movb    %dh, %dl
        xorb    %dh, %dh
        xorw    crc16_tables(,%ebx,2), %dx
        retl

.Lbyte_tables:
        xorl    %ebx, %ebx
        pushw   %cx
        shrw    $3, %cx
        jz      .Lbyte_rest
.Lbyte_round:
        lodsl
        first_four
        lodsl
        second_four
        loop    .Lbyte_round
.Lbyte_rest:
        popw    %cx
        andw    $7, %cx
        jz      .Lpass_done
.Lbyte_one:
        lodsb
        xorb    %dl, %al
        movb    %al, %bl
        movb    %dh, %dl
        xorb    %dh, %dh
        xorw    crc16_tables(,%ebx,2), %dx
        loop    .Lbyte_one
.Lpass_done:
        retl

.Lword_entries:
        .irp    p, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        .word   .Lword\p
        .endr

        .globl  crc16_update
        .type   crc16_update, @function
crc16_update:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %fs
        pushw   %gs
        movl    %edx, %esi
        movw    %ax, %dx
        calll   crc16_pass
        movw    %dx, %ax
        popw    %gs
        popw    %fs
        popl    %edi
        popl    %esi
        popl    %ebx
        retl
        .size   crc16_update, . - crc16_update

        .globl  crc16_copy_to
        .type   crc16_copy_to, @function
crc16_copy_to:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %es
        pushw   %fs
        pushw   %gs
        movw    %dx, %es
        movw    %cx, %di
        movw    %ax, %dx
        movl    4+4+4+4+2+2+2(%esp), %esi // past the return address and the saves
        movw    4+4+4+4+2+2+2+4(%esp), %cx
        movw    %cx, %ax
        shrw    $2, %cx
        rep movsl
        movw    %ax, %cx
        andw    $3, %cx
        rep movsb
        movw    %ax, %cx
        subw    %cx, %si
        calll   crc16_pass
        movw    %dx, %ax
        popw    %gs
        popw    %fs
        popw    %es
        popl    %edi
        popl    %esi
        popl    %ebx
        retl
        .size   crc16_copy_to, . - crc16_copy_to

// Entry hi * 256 + lo of the wide tables is the CRC of the bytes lo, hi;
// the CRC is linear, so it is the CRC of lo, 0 (crc16_tables[1][lo]) XOR
// that of 0, hi (crc16_tables[0][hi]). Each table's row 0 comes from the
// byte table, every other row is row 0 XOR one byte, four at a time.
        .globl  crc16_fill_wide
        .type   crc16_fill_wide, @function
crc16_fill_wide:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        pushw   %es
        pushw   %dx
        movw    %ax, %es
        movw    $crc16_tables+512, %si  // the low bytes
        calll   fill_wide_half
        popw    %es
        movw    $crc16_tables+512+1, %si // the high bytes
        calll   fill_wide_half
        popw    %es
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl
        .size   crc16_fill_wide, . - crc16_fill_wide

// ES: the table; SI: its byte of crc16_tables[1][0].
fill_wide_half:
        xorw    %di, %di
        movw    %si, %bx
        movw    $256, %cx
1:      movb    (%bx), %al
        stosb
        addw    $2, %bx
        loop    1b
        subw    $512, %si               // its byte of crc16_tables[0][0]
        movw    $255, %bp
2:      addw    $2, %si
        movb    (%si), %bl
        movb    %bl, %bh
        movw    %bx, %ax
        shll    $16, %ebx
        movw    %ax, %bx
        pushw   %si
        xorw    %si, %si
        movw    $64, %cx
3:      lodsl   %es:(%si), %eax
        xorl    %ebx, %eax
        stosl
        loop    3b
        popw    %si
        decw    %bp
        jnz     2b
        retl
