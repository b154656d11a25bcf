// The CRC-16 in real mode (archive/host/crc16_update.cpp has it in C++ for
// the host; archive/crc16.cpp builds the tables both use): eight bytes a
// round, one table lookup per byte, and for the write-behind block the copy
// in the same pass.
//
// uint16_t crc16_update(uint16_t crc, const uint8_t* bytes, uint16_t count)
//     EAX = crc, EDX = bytes, ECX = count
// uint16_t crc16_copy_to(uint16_t crc, uint16_t segment, uint16_t offset,
//                        const uint8_t* bytes, uint16_t count)
//     EAX = crc, EDX = segment, ECX = offset, bytes and count on the stack
// Both return the CRC with the bytes added in AX.
        .code16
        .text

// One round: EAX holds four bytes, DX the CRC; the first dword of a round
// meets the CRC, the second only the tables.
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
// The bytes past the last whole round, one at a time.
        .macro  one_byte
        xorb    %dl, %al
        movb    %al, %bl
        movb    %dh, %dl
        xorb    %dh, %dh
        xorw    crc16_tables(,%ebx,2), %dx
        .endm

// The loop over CX bytes at DS:SI, the CRC in DX; with copy, every byte
// also goes to ES:DI.
        .macro  crc_loop copy
        xorl    %ebx, %ebx
        pushw   %cx
        shrw    $3, %cx
        jz      .Lrest\@
.Lround\@:
        lodsl
        .if \copy
        stosl
        .endif
        first_four
        lodsl
        .if \copy
        stosl
        .endif
        second_four
        loop    .Lround\@
.Lrest\@:
        popw    %cx
        andw    $7, %cx
        jz      .Ldone\@
.Lbyte\@:
        lodsb
        .if \copy
        stosb
        .endif
        one_byte
        loop    .Lbyte\@
.Ldone\@:
        .endm

        .globl  crc16_update
        .type   crc16_update, @function
crc16_update:
        pushl   %ebx
        pushl   %esi
        movl    %edx, %esi
        movw    %ax, %dx
        crc_loop 0
        movw    %dx, %ax
        popl    %esi
        popl    %ebx
        retl

        .globl  crc16_copy_to
        .type   crc16_copy_to, @function
crc16_copy_to:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %es
        movw    %dx, %es
        movzwl  %cx, %edi
        movl    4+4+4+4+2(%esp), %esi   // past the return address and the saves
        movw    4+4+4+4+2+4(%esp), %cx
        movw    %ax, %dx
        crc_loop 1
        movw    %dx, %ax
        popw    %es
        popl    %edi
        popl    %esi
        popl    %ebx
        retl
