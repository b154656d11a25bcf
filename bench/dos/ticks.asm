; TICKS.COM: writes the BIOS tick count and the emulated cycle counter to the
; file named on the command line, as "TTTTTTTT HHHHHHHHLLLLLLLL" (hex) and
; CR LF. Run before and after a program, the two readings give its emulated
; time: DOSBox's time stamp counter counts the cycles of its fixed-speed CPU.
        org     100h
        cpu     586
%include "probe_file.inc"

start:  TAIL_FILE_NAME .ended           ; command tail: the file name
.ended:

        cli                             ; both counters at the same moment
        push    ds
        mov     ax, 40h
        mov     ds, ax
        mov     ebx, [6Ch]
        pop     ds
        rdtsc
        sti
        mov     di, line
        push    eax
        mov     eax, ebx
        call    hex32
        mov     byte [di], ' '
        inc     di
        mov     eax, edx
        call    hex32
        pop     eax
        call    hex32
        mov     word [di], 0A0Dh
        add     di, 2

        WRITE_LINE_AND_EXIT

; eax as eight hex digits at di
hex32:  mov     cx, 8
.digit: rol     eax, 4
        push    ax
        and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .put
        add     al, 'A' - '9' - 1
.put:   mov     [di], al
        inc     di
        pop     ax
        loop    .digit
        ret

name_at dw      0
line    times 32 db 0
