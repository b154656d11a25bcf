; SAMPLER.COM: a sampling profiler for the program run after it.
;   SAMPLER          stays resident and samples the interrupted CS:IP 8192
;                    times a second of emulated time (the real-time clock's
;                    periodic interrupt, IRQ 8)
;   SAMPLER FILE     stops the resident copy and writes what it counted
; Load it after every other resident program: a sample whose CS lies above
; its own memory and below video memory belongs to the program run next.
; FILE: "OSTRPROF", then dwords: samples in that program, in the BIOS and
; DOSBox's callbacks (F000h and up), elsewhere; the program's CS (word);
; then one 16-bit count per two bytes of its code segment (64 KB).
        org     100h
        cpu     386
%include "probe_file.inc"

RATE            equ 3                   ; 32768 >> (RATE - 1) = 8192 Hz
HIST_OFFSET     equ 1000h               ; paragraphs from the PSP to the counts

start:  TAIL_FILE_NAME install          ; no file: stay resident and sample
        jmp     dump

; ------------------------------------------------------------------ install
install:
        mov     ax, cs
        add     ax, HIST_OFFSET
        mov     [hist_seg], ax
        add     ax, 1000h
        mov     [above], ax             ; the first paragraph past our memory
        mov     es, [hist_seg]          ; clear the counts
        xor     di, di
        xor     ax, ax
        mov     cx, 8000h
        rep     stosw
        push    ds
        pop     es

        cli
        mov     ax, 3570h
        int     21h
        mov     [old70], bx
        mov     [old70+2], es
        mov     ax, 2570h
        mov     dx, sample
        int     21h
        mov     al, 0Ah                 ; rate
        out     70h, al
        in      al, 71h
        and     al, 0F0h
        or      al, RATE
        mov     ah, al
        mov     al, 0Ah
        out     70h, al
        mov     al, ah
        out     71h, al
        mov     al, 0Bh                 ; periodic interrupt on
        out     70h, al
        in      al, 71h
        or      al, 40h
        mov     ah, al
        mov     al, 0Bh
        out     70h, al
        mov     al, ah
        out     71h, al
        mov     al, 0Ch                 ; nothing pending
        out     70h, al
        in      al, 71h
        in      al, 0A1h                ; IRQ 8 and the cascade unmasked
        and     al, 0FEh
        out     0A1h, al
        in      al, 21h
        and     al, 0FBh
        out     21h, al
        sti

        mov     ax, 3100h               ; stay: PSP, code and the counts
        mov     dx, HIST_OFFSET + 1000h
        int     21h

; ------------------------------------------------------------------ the sample
sample: push    ax
        push    bx
        push    ds
        push    bp
        mov     bp, sp
        mov     ax, cs
        mov     ds, ax
        mov     al, 0Ch                 ; acknowledge, or the clock stops
        out     70h, al
        in      al, 71h
        mov     ax, [bp+10]             ; interrupted CS
        cmp     ax, 0F000h
        jae     .bios
        cmp     ax, [above]
        jb      .other
        cmp     ax, 0A000h
        jae     .other
        cmp     word [program_cs], 0
        jne     .known
        mov     [program_cs], ax
.known: cmp     ax, [program_cs]
        jne     .other
        add     dword [inside], 1
        mov     bx, [bp+8]              ; IP
        and     bx, 0FFFEh
        push    es
        mov     es, [hist_seg]
        add     word [es:bx], 1
        pop     es
        jmp     .done
.bios:  add     dword [bios], 1
        jmp     .done
.other: add     dword [other], 1
.done:  mov     al, 20h
        out     0A0h, al
        out     20h, al
        pop     bp
        pop     ds
        pop     bx
        pop     ax
        iret

; ------------------------------------------------------------------ dump
; name_at = the file's name. The resident copy is the one int 70h leads to.
dump:   mov     ax, 3570h
        int     21h                     ; es:bx
        mov     di, signature
        mov     si, di
        mov     cx, signature_end - signature
        repe    cmpsb
        jne     .none
        mov     [resident], es
        cli
        mov     al, 0Bh                 ; periodic interrupt off
        out     70h, al
        in      al, 71h
        and     al, 0BFh
        mov     ah, al
        mov     al, 0Bh
        out     70h, al
        mov     al, ah
        out     71h, al
        push    ds
        lds     dx, [es:old70]
        mov     ax, 2570h
        int     21h
        pop     ds
        sti

        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, [name_at]
        int     21h
        jc      .fail
        mov     bx, ax
        push    ds
        mov     ds, [resident]
        mov     ah, 40h                 ; signature and counters
        mov     dx, signature
        mov     cx, counters_end - signature
        int     21h
        mov     ax, [hist_seg]
        mov     ds, ax
        mov     ah, 40h                 ; the counts, in two halves
        xor     dx, dx
        mov     cx, 8000h
        int     21h
        mov     ah, 40h
        mov     dx, 8000h
        mov     cx, 8000h
        int     21h
        pop     ds
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h
.none:
.fail:  mov     ax, 4C01h
        int     21h

name_at dw      0
resident dw     0
old70   dd      0
hist_seg dw     0
above   dw      0
signature db    "OSTRPROF"
signature_end:
inside  dd      0
bios    dd      0
other   dd      0
program_cs dw   0
counters_end:
