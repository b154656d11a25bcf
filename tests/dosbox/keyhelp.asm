; KEYHELP.COM: a resident helper that feeds SETUP.EXE its keys from a script
; and dumps the text screen at every keyboard wait, so that a run in DOSBox
; needs no keyboard, no window and no timing.
;
;   KEYHELP D:\DIR\ [N] reads D:\DIR\KEYS.BIN (16-bit key codes), goes
;                       resident, then writes D:\DIR\0000.BIN, 0001.BIN ...
;                       With N, it holds on to all free memory but N
;                       paragraphs, so that DOS grants the next program
;                       only what fits in them.
;
; Hooks: int 16h functions 00h/10h and int 21h functions 07h/08h take the
; next key (07h/08h give an extended key as 0, then its scan code, as DOS
; does); each wait for a fresh key first dumps the 4000 bytes of the text
; page. int 21h/4Ch dumps the final screen. When the script runs out while
; the program waits, the final screen is dumped as well (the same one
; again), the timer is put back (the program may have sped it up and hooked
; it) and the program ends with exit code 3.
        org     100h
        cpu     386

start:  jmp     install

old8    dd      0
old16   dd      0
old21   dd      0
own_psp dw      0
caller_psp dw   0
armed   db      1
held    db      0
held_scan db    0
key_at  dw      0
key_end dw      0               ; byte offset past the last key
dump_no dw      0
name_at dw      0               ; where NNNN.BIN goes in dump_name
dump_name times 80 db 0

; ---------------------------------------------------------------- hooks
int16:  cmp     byte [cs:armed], 0
        je      .chain
        cmp     ah, 00h
        je      .read
        cmp     ah, 10h
        je      .read
.chain: jmp     far [cs:old16]
.read:  call    next_key
        iret

int21:  cmp     byte [cs:armed], 0
        je      .chain
        cmp     ah, 07h
        je      .read
        cmp     ah, 08h
        je      .read
        cmp     ah, 4Ch
        je      .exit
.chain: jmp     far [cs:old21]
.read:  cmp     byte [cs:held], 0
        je      .fresh
        mov     byte [cs:held], 0
        mov     al, [cs:held_scan]
        iret
.fresh: push    bx
        mov     bh, ah
        call    next_key
        ; 0 is an extended key; E0h with a scan code an enhanced grey key
        cmp     al, 0
        je      .ext
        cmp     al, 0E0h
        jne     .plain
        cmp     ah, 0
        je      .plain
.ext:   mov     [cs:held_scan], ah
        mov     byte [cs:held], 1
        mov     al, 0
.plain: mov     ah, bh
        pop     bx
        iret
.exit:  call    dump
        mov     byte [cs:armed], 0
        jmp     far [cs:old21]

; AX = the next key, after dumping the screen; ends the program when the
; script has run out.
next_key:
        call    dump
        push    bx
        mov     bx, [cs:key_at]
        cmp     bx, [cs:key_end]
        jae     ran_out
        mov     ax, [cs:keys + bx]
        add     word [cs:key_at], 2
        pop     bx
        ret

ran_out:
        call    dump                    ; the final screen, as at any exit
        mov     byte [cs:armed], 0
        cli
        push    ds
        lds     dx, [cs:old8]
        mov     ax, 2508h
        int     21h
        pop     ds
        mov     al, 36h                 ; channel 0 back to 18.2 Hz
        out     43h, al
        xor     al, al
        out     40h, al
        out     40h, al
        sti
        mov     ax, 4C03h
        int     21h

; Writes the text page to the next numbered file. The file belongs to the
; helper's own PSP, so the program's handle table is left alone.
dump:   pusha
        push    ds
        push    es
        mov     ah, 51h
        int     21h
        mov     [cs:caller_psp], bx
        mov     bx, [cs:own_psp]
        mov     ah, 50h
        int     21h
        ; NNNN from dump_no
        push    cs
        pop     ds
        mov     ax, [dump_no]
        inc     word [dump_no]
        mov     di, [name_at]
        add     di, 3
        mov     cx, 4
        mov     bx, 10
.digit: xor     dx, dx
        div     bx
        add     dl, '0'
        mov     [di], dl
        dec     di
        loop    .digit
        mov     dx, dump_name
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      .done
        mov     bx, ax
        mov     ax, 0B800h
        push    es
        mov     cx, 40h
        mov     es, cx
        cmp     byte [es:49h], 7
        pop     es
        jne     .colour
        mov     ax, 0B000h
.colour:
        mov     ds, ax
        xor     dx, dx
        mov     cx, 4000
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
.done:  mov     bx, [cs:caller_psp]
        mov     ah, 50h
        int     21h
        pop     es
        pop     ds
        popa
        ret

; ---------------------------------------------------------------- install
MAX_KEY_BYTES equ 4096
RESIDENT_PARAGRAPHS equ (keys - start + 100h + MAX_KEY_BYTES + 15) / 16
leave_free dw   0

install:
        mov     [own_psp], cs
        ; the directory prefix from the command tail
        mov     si, 81h
        mov     di, dump_name
.skip:  lodsb
        cmp     al, ' '
        je      .skip
.copy:  cmp     al, 0Dh
        je      .copied
        cmp     al, ' '
        je      .copied
        stosb
        lodsb
        jmp     .copy
.copied:
        ; the paragraphs to leave free, if given
        xor     bx, bx
.space: cmp     al, ' '
        jne     .digits
        lodsb
        jmp     .space
.digits:
        sub     al, '0'
        cmp     al, 9
        ja      .number
        imul    bx, bx, 10
        xor     ah, ah
        add     bx, ax
        lodsb
        jmp     .digits
.number:
        mov     [leave_free], bx
        mov     [name_at], di
        mov     si, keys_name
        mov     cx, keys_name_len
        push    di
        rep     movsb
        pop     di
        ; read the script behind the resident code
        mov     dx, dump_name
        mov     ax, 3D00h
        int     21h
        jc      fail
        mov     bx, ax
        mov     dx, keys
        mov     cx, MAX_KEY_BYTES
        mov     ah, 3Fh
        int     21h
        jc      fail
        and     ax, 0FFFEh
        mov     [key_end], ax
        mov     ah, 3Eh
        int     21h
        ; NNNN.BIN from now on
        mov     di, [name_at]
        mov     si, dump_suffix
        mov     cx, dump_suffix_len
        rep     movsb
        ; down to the resident size, then hold all but the paragraphs to leave
        mov     bx, RESIDENT_PARAGRAPHS
        mov     ah, 4Ah
        int     21h
        cmp     word [leave_free], 0
        je      .hooks
        mov     bx, 0FFFFh
        mov     ah, 48h
        int     21h                     ; fails, BX = the largest free block
        sub     bx, [leave_free]
        jbe     .hooks
        dec     bx                      ; the rest's memory-control paragraph
        mov     ah, 48h
        int     21h
.hooks:
        push    cs
        pop     es
        mov     ax, 3508h
        int     21h
        mov     [old8], bx
        mov     [old8 + 2], es
        mov     ax, 3516h
        int     21h
        mov     [old16], bx
        mov     [old16 + 2], es
        mov     ax, 3521h
        int     21h
        mov     [old21], bx
        mov     [old21 + 2], es
        mov     dx, int16
        mov     ax, 2516h
        int     21h
        mov     dx, int21
        mov     ax, 2521h
        int     21h
        ; keep the code and the script
        mov     dx, RESIDENT_PARAGRAPHS
        mov     ax, 3100h
        int     21h

fail:   mov     dx, fail_text
        mov     ah, 09h
        int     21h
        mov     ax, 4C02h
        int     21h

keys_name       db      'KEYS.BIN', 0
keys_name_len   equ     $ - keys_name
dump_suffix     db      '0000.BIN', 0
dump_suffix_len equ     $ - dump_suffix
fail_text       db      'KEYHELP: cannot read KEYS.BIN', 13, 10, '$'

keys:                                   ; the script, read at install time
