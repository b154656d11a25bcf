; TICKS.COM: writes the BIOS tick count and the emulated cycle counter to the
; file named on the command line, as "TTTTTTTT HHHHHHHHLLLLLLLL" (hex) and
; CR LF. Run before and after a program, the two readings give its emulated
; time: DOSBox's time stamp counter counts the cycles of its fixed-speed CPU.
        org     100h
        cpu     586

start:  mov     si, 81h                 ; command tail: the file name
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        dec     si
        mov     [name_at], si
.find:  lodsb
        cmp     al, 0Dh
        je      .ended
        cmp     al, ' '
        jne     .find
.ended: mov     byte [si-1], 0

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

        mov     ah, 3Ch                 ; create
        xor     cx, cx
        mov     dx, [name_at]
        int     21h
        jc      .fail
        mov     bx, ax
        mov     ah, 40h
        mov     cx, di
        sub     cx, line
        mov     dx, line
        int     21h
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h
.fail:  mov     ax, 4C01h
        int     21h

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
