; FDPROBE.COM: what a FreeDOS test machine's AUTOEXEC.BAT runs around
; SETUP.EXE. Nothing of it stays in memory while SETUP.EXE runs but for
; the memory holder, which holds memory and does nothing else.
;
;   FDPROBE S           before SETUP.EXE: keeps the timer vector (int 08h)
;                       in the BIOS's inter-application area (0000:04F0h)
;                       and puts "RUN" behind it, which tells the harness
;                       that whatever waits for keys from now on is SETUP
;   FDPROBE E L N       after it, with ERRORLEVEL N and L the drive that
;                       must be current: writes A:\EXIT.BIN (the 4000 bytes
;                       of the text page, then the cursor shape and position
;                       words of the BIOS data area, 0460h and 0450h) and
;                       ends the machine through the debug-exit port F4h
;                       with the report byte: bits 0-2 N, bit 3 drive L
;                       current, bit 4 int 08h as kept, bit 5 the timer
;                       at the BIOS's rate (divisor 65536)
;   FDPROBE H P         stays resident holding all free memory but P
;                       paragraphs, so that DOS grants the next program only
;                       what fits in them
        org     100h
        cpu     386

KEPT    equ     04F0h

start:  cld
        mov     si, 81h
        call    skip
        cmp     al, 'S'
        je      save
        cmp     al, 'E'
        je      report
        cmp     al, 'H'
        je      hold
        mov     ax, 4C02h
        int     21h

; ------------------------------------------------------------ S
save:   xor     ax, ax
        mov     es, ax
        cli
        mov     eax, [es:8 * 4]
        mov     [es:KEPT], eax
        mov     dword [es:KEPT + 4], 'RUN'
        sti
        mov     ax, 4C00h
        int     21h

; ------------------------------------------------------------ H
hold:   call    skip
        call    number
        mov     bx, ds
        dec     bx
        mov     es, bx
        mov     dx, [es:3]      ; this program's block: all free memory
        sub     dx, ax
        mov     ax, 3100h
        int     21h

; ------------------------------------------------------------ E
report: call    skip
        and     al, 0DFh
        sub     al, 'A'
        mov     [want_drive], al
        call    skip
        call    number
        and     al, 7
        mov     [result], al

        mov     ah, 19h
        int     21h
        cmp     al, [want_drive]
        jne     .vector
        or      byte [result], 8
.vector:
        xor     ax, ax
        mov     es, ax
        mov     eax, [es:8 * 4]
        cmp     eax, [es:KEPT]
        jne     .rate
        or      byte [result], 10h
.rate:  call    timer_divisor_full
        jne     .dump
        or      byte [result], 20h

.dump:  push    ds
        mov     ax, 40h
        mov     es, ax
        mov     ax, 0B800h
        cmp     byte [es:49h], 7
        jne     .page
        mov     ax, 0B000h
.page:  mov     di, screen
        push    es
        push    ds
        pop     es
        mov     ds, ax
        xor     si, si
        mov     cx, 4000 / 2
        rep movsw
        pop     ds              ; the BIOS data area
        mov     ax, [60h]
        stosw
        mov     ax, [50h]
        stosw
        pop     ds

        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, exit_name
        int     21h
        jc      .out
        mov     bx, ax
        mov     ah, 40h
        mov     cx, 4004
        mov     dx, screen
        int     21h
        mov     ah, 3Eh
        int     21h
.out:   mov     al, [result]
        out     0F4h, al
        mov     ax, 4C00h       ; without the debug-exit device
        int     21h

; ZF set when the timer's channel 0 counts from 65535 down: its count passes
; 8000h only with a divisor above 32768, and a faster rate than the BIOS's
; (the music's is 200 Hz) reloads it from a smaller one. Sampled until the
; count has been reloaded four times and five BIOS ticks have passed: on a
; busy host the emulated CPU may stall and then take several ticks at once,
; and a window counted in ticks alone could then hold only a few samples,
; all from the lower half of one period.
timer_divisor_full:
        mov     ax, 40h
        mov     es, ax
        xor     bx, bx          ; highest count seen
        xor     di, di          ; the count before
        xor     bp, bp          ; reloads seen
        mov     dx, [es:6Ch]
.sample:
        cli
        xor     al, al          ; latch channel 0
        out     43h, al
        in      al, 40h
        mov     ah, al
        in      al, 40h
        sti
        xchg    al, ah
        cmp     ax, di
        jbe     .down
        inc     bp              ; counting from the top again
.down:  mov     di, ax
        cmp     ax, bx
        jbe     .next
        mov     bx, ax
.next:  cmp     bp, 5           ; the first sample counts as one
        jb      .sample
        mov     ax, [es:6Ch]
        sub     ax, dx
        cmp     ax, 5
        jb      .sample
        cmp     bx, 8000h
        jae     .full
        or      bx, bx          ; ZF clear (bx is not 0 after sampling)
        ret
.full:  xor     ax, ax          ; ZF set
        ret

; The next non-blank character of the command line in AL, SI past it.
skip:   lodsb
        cmp     al, ' '
        je      skip
        cmp     al, 9
        je      skip
        ret

; A decimal number from AL and the characters after it, in AX.
number: xor     bx, bx
.digit: sub     al, '0'
        jb      .done
        cmp     al, 9
        ja      .done
        movzx   cx, al
        imul    bx, bx, 10
        add     bx, cx
        lodsb
        jmp     .digit
.done:  mov     ax, bx
        ret

exit_name   db  'A:\EXIT.BIN', 0
want_drive  db  0
result      db  0
screen:
