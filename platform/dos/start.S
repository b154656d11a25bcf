// Start-up, the register gateway and the interrupt entries. Small model:
// CS holds the code, DS = ES = SS the data, the heap and the stack. All of
// it is 16-bit code called from compiler output that uses 32-bit return
// addresses (calll/retl) and passes arguments in EAX, EDX, ECX.
        .code16
        .section .start, "ax"
        .globl  _start
_start:
        jmp     1f
        // Read by the MZ writer: where the data segment starts and how much
        // memory the program needs, both in paragraphs from the load start,
        // and the top of the stack in the data segment.
        .word   __data_paragraph
        .word   __memory_paragraphs
        .word   __stack_top
1:      movw    %ds, %bx                // DOS starts us with DS = ES = PSP
        movw    %cs, %ax
        addw    $__data_paragraph, %ax
        movw    %ax, %cs:data_segment_word
        cli
        movw    %ax, %ss
        movl    $__stack_top, %esp      // the high half of ESP must be 0
        sti
        movw    %ax, %ds
        movw    %ax, %es
        cld
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %bx, psp_segment
        movw    %ds, data_segment
        calll   dos_start
        movw    $0x4C01, %ax
        int     $0x21

        .text
// Readable from any interrupt entry: the program's data segment.
data_segment_word:
        .word   0
// Where the timer entry passes the interrupt on (offset, segment).
chain_target:
        .long   0

// intcall(number, in, out): EAX = interrupt number, EDX = in record,
// ECX = out record (may be 0). The INT's operand byte is patched in place.
        .globl  intcall
        .type   intcall, @function
intcall:
        cmpb    %al, %cs:3f
        je      1f
        movb    %al, %cs:3f
        jmp     1f                      // flush the prefetch queue
1:      pushfl
        pushw   %fs
        pushw   %gs
        pushal
        subw    $44, %sp
        movw    %dx, %si
        movw    %sp, %di
        movw    $11, %cx
        rep movsl
        movl    %esp, gateway_esp       // the critical-error entry stacks below
        popal
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popfl
        .byte   0xCD                    // INT
3:      .byte   0
        pushfl
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        pushal
        cld
        movzwl  %sp, %esp
        movw    %ss, %ax                // SS is always the program's data
        movw    %ax, %ds
        movw    %ax, %es
        movw    68(%esp), %di           // the caller's ECX: out record
        andw    %di, %di
        jz      4f
        movw    %sp, %si
        movw    $11, %cx
        rep movsl
4:      addw    $44, %sp
        popal
        popw    %gs
        popw    %fs
        popfl
        retl
        .size   intcall, . - intcall

// Interrupt 8. The interrupted code may be anywhere (DOS, the BIOS, us), so
// the entry loads its own DS from the code segment and runs fm_tick on a
// stack of its own; gcc's code relies on SS = DS.
        .globl  timer_entry
timer_entry:
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        pushal
        movw    %cs:data_segment_word, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ss, timer_saved_ss
        movl    %esp, timer_saved_esp
        movw    %ax, %ss
        movl    $timer_stack_top, %esp
        cld
        calll   fm_tick
        movl    %eax, %cs:chain_target
        movw    timer_saved_ss, %ss
        movl    timer_saved_esp, %esp
        popal
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        cmpl    $0, %cs:chain_target
        je      1f
        ljmp    *%cs:chain_target       // as if the interrupt had gone there
1:      iret

// Interrupt 23h, Ctrl-Break: ignored, so that DOS goes on with the call it
// was in. DOS's own answer would end the program with the timer still
// pointing into it; DOS puts the previous vector back when the program ends.
        .globl  break_entry
break_entry:
        iret

// Interrupt 24h: DOS is inside the failing call. AH bit 7 = not a disk
// error, AL = drive, DI low byte = error code. Answers in AL.
        .globl  critical_entry
critical_entry:
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        pushl   %ebx
        pushl   %ecx
        pushl   %edx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        movw    %ax, %dx                // status word
        movw    %cs:data_segment_word, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ss, critical_saved_ss
        movl    %esp, critical_saved_esp
        movw    %ax, %ss
        // Below the frame of the gateway that made the failing call.
        movl    gateway_esp, %esp
        subl    $256, %esp
        sti                             // the music keeps playing under the box
        cld
        movzwl  %di, %eax
        movzbl  %al, %eax
        movzwl  %dx, %edx
        calll   critical_dispatch
        cli
        movw    critical_saved_ss, %ss
        movl    critical_saved_esp, %esp
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %edx
        popl    %ecx
        popl    %ebx
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        iret

        .bss
        .balign 4
gateway_esp:        .long 0
timer_saved_esp:    .long 0
critical_saved_esp: .long 0
timer_saved_ss:     .word 0
critical_saved_ss:  .word 0
        .balign 4
timer_stack:        .space 384
timer_stack_top:
        .section .note.GNU-stack, "", @progbits
