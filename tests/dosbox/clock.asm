; CLOCK.COM: writes the BIOS tick count and the real-time clock, read at the
; start of an RTC second, to the file named on the command line:
;   "TTTTTTTT HH MM SS" (ticks in hex, the clock's BCD bytes) and CR LF.
; DOSBox's RTC follows the host's clock, so two readings around a run tell
; whether the BIOS clock kept time while the program ran.
        org     100h
        cpu     386
%include "probe_file.inc"

start:  TAIL_FILE_NAME .ended           ; command tail: the file name
.ended:

        mov     al, 0                   ; wait for the seconds to change
        call    rtc
        mov     bl, al
.wait:  mov     al, 0
        call    rtc
        cmp     al, bl
        je      .wait

        cli
        push    ds
        mov     ax, 40h
        mov     ds, ax
        mov     eax, [6Ch]
        pop     ds
        sti
        mov     di, line
        mov     cx, 8
.hex:   rol     eax, 4
        push    eax
        and     al, 0Fh
        call    digit
        pop     eax
        loop    .hex
        mov     al, 4                   ; hours, minutes, seconds
        call    rtc_field
        mov     al, 2
        call    rtc_field
        mov     al, 0
        call    rtc_field
        mov     word [di], 0A0Dh
        add     di, 2

        WRITE_LINE_AND_EXIT

; al = CMOS register -> al = its value
rtc:    out     70h, al
        in      al, 71h
        ret

; " " and the two BCD digits of CMOS register al
rtc_field:
        call    rtc
        mov     byte [di], ' '
        inc     di
        push    ax
        shr     al, 4
        call    digit
        pop     ax
        and     al, 0Fh
        call    digit
        ret

; one hex digit of al (0..15) at di
digit:  add     al, '0'
        cmp     al, '9'
        jbe     .put
        add     al, 'A' - '9' - 1
.put:   mov     [di], al
        inc     di
        ret

name_at dw      0
line    times 32 db 0
