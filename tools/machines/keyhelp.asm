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
; page to NNNN.BIN and the cursor's shape and position words to NNNN.CUR.
; int 21h/4Ch dumps the final screen. When the script runs out while
; the program waits, the final screen is dumped as well (the same one
; again), the timer is put back (the program may have sped it up and hooked
; it) and the program ends with exit code 3.
;
; Disk trouble, staged as the script says: a word FFFFh in KEYS.BIN is an
; event (kind << 8 | drive 0 = A:, then a value word), applied when the
; program reaches the next wait: kind 1 a critical-error code for every
; access to the drive (FFFFh: none), kind 2 the drive ready (1) or not
; (critical error 2), kind 3 write protection (critical error 0 on writes),
; kind 4 the drive's disk changed for the next one the script names: the
; helper creates SWAP.REQ beside its dumps, which the disk shim
; (shim/disk_swap.cpp) answers by pointing the drive's directory at the
; next disk, and lets SWAP_TICKS timer ticks pass for that before the key.
; The file and directory calls of int 21h (36h 39h 3Bh 3Ch 3Dh 3Fh 40h 41h)
; on such a drive then call int 24h before DOS sees them, as DOS would:
; Retry tries again, any other answer fails the call with error 53h.
        org     100h
        cpu     386

; DOS itself, past the hooks below: the helper's own calls are not the
; program's and must not meet its staged trouble.
%macro DOS 0
        pushf
        call    far [cs:old21]
%endmacro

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
saved_name times 9 db 0
disk_functions  db      36h, 39h, 3Bh, 3Ch, 3Dh, 3Fh, 40h, 41h, 0
call_drive      db      0
fault_code      times 26 db 0FFh
not_ready       times 26 db 0
write_protected times 26 db 0
handle_drive    times 32 db 0FFh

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
        push    di
        mov     di, disk_functions
.scan:  cmp     ah, [cs:di]
        je      .disk
        inc     di
        cmp     byte [cs:di], 0
        jne     .scan
        pop     di
.chain: jmp     far [cs:old21]
.disk:  pop     di
        jmp     disk_call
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
.next:  mov     bx, [cs:key_at]
        cmp     bx, [cs:key_end]
        jae     ran_out
        mov     ax, [cs:keys + bx]
        add     word [cs:key_at], 2
        cmp     ax, 0FFFFh
        je      .event
        pop     bx
        ret
.event: push    cx
        mov     cx, [cs:keys + bx + 2]  ; kind << 8 | drive
        mov     ax, [cs:keys + bx + 4]  ; value
        add     word [cs:key_at], 4
        movzx   bx, cl
        cmp     bx, 26
        jae     .done
        cmp     ch, 1
        jne     .ready
        mov     [cs:fault_code + bx], al
.ready: cmp     ch, 2
        jne     .prot
        xor     al, 1
        mov     [cs:not_ready + bx], al
.prot:  cmp     ch, 3
        jne     .swap
        mov     [cs:write_protected + bx], al
.swap:  cmp     ch, 4
        jne     .done
        call    request_swap
.done:  pop     cx
        jmp     .next

; SWAP.REQ beside the dumps, then SWAP_TICKS ticks of the BIOS clock with
; interrupts on, so that DOSBox's loop sees the file and swaps the images.
SWAP_TICKS equ 18
request_swap:
        pusha
        push    ds
        push    es
        mov     ah, 51h
        DOS
        mov     [cs:caller_psp], bx
        mov     bx, [cs:own_psp]
        mov     ah, 50h
        DOS
        push    cs
        pop     ds
        push    cs
        pop     es
        mov     si, [name_at]           ; keep NNNN.BIN, put SWAP.REQ there
        mov     di, saved_name
        mov     cx, dump_suffix_len
        rep     movsb
        mov     di, [name_at]
        mov     si, swap_suffix
        mov     cx, dump_suffix_len
        rep     movsb
        mov     dx, dump_name
        mov     ah, 3Ch
        xor     cx, cx
        DOS
        jc      .named
        mov     bx, ax
        mov     ah, 3Eh
        DOS
.named: mov     di, [name_at]
        mov     si, saved_name
        mov     cx, dump_suffix_len
        rep     movsb
        mov     bx, [cs:caller_psp]
        mov     ah, 50h
        DOS
        sti
        mov     ax, 40h
        mov     es, ax
        mov     dx, [es:6Ch]
.wait:  hlt
        mov     ax, [es:6Ch]
        sub     ax, dx
        cmp     ax, SWAP_TICKS
        jb      .wait
        pop     es
        pop     ds
        popa
        ret

; A file or directory call (AH) on a drive with staged trouble: int 24h
; first, with AH = fail and retry allowed (and bit 0 for a write), AL = the
; drive, DI = the code. Calls on other drives go on to DOS; opens and
; creates note the handle's drive for the reads and writes that follow.
disk_call:
        push    ax
        push    bx
        push    cx
        push    si
        push    di
        xor     ch, ch                  ; write access
        cmp     ah, 36h
        je      .free
        cmp     ah, 3Fh
        je      .handle
        cmp     ah, 40h
        je      .handle_write
        cmp     ah, 3Bh
        je      .path
        cmp     ah, 3Dh
        je      .path
        mov     ch, 1                   ; 39h mkdir, 3Ch create, 41h delete
.path:  mov     si, dx
        cmp     byte [si + 1], ':'
        jne     .current
        mov     cl, [si]
        and     cl, 0DFh
        sub     cl, 'A'
        jmp     .known
.free:  mov     cl, dl
        dec     cl
        cmp     dl, 0
        jne     .known
.current:
        mov     ah, 19h
        pushf
        call    far [cs:old21]
        mov     cl, al
        jmp     .known
.handle_write:
        mov     ch, 1
.handle:
        mov     cl, 0FFh
        cmp     bx, 32
        jae     .known
        mov     cl, [cs:handle_drive + bx]
.known: mov     [cs:call_drive], cl
        cmp     cl, 26
        jae     .to_dos
        movzx   bx, cl
.again: mov     al, [cs:fault_code + bx]
        cmp     al, 0FFh
        jne     .raise
        mov     al, 2
        cmp     byte [cs:not_ready + bx], 0
        jne     .raise
        xor     al, al
        cmp     byte [cs:write_protected + bx], 0
        je      .to_dos
        cmp     ch, 0
        je      .to_dos
.raise: xor     ah, ah
        mov     di, ax
        mov     ah, 18h
        or      ah, ch
        mov     al, cl
        push    bx
        push    cx
        int     24h
        pop     cx
        pop     bx
        cmp     al, 1
        je      .again
        pop     di
        pop     si
        pop     cx
        pop     bx
        pop     ax
        mov     ax, 53h                 ; fail on int 24h
        stc
        retf    2
.to_dos:
        pop     di
        pop     si
        pop     cx
        pop     bx
        pop     ax
        cmp     ah, 3Ch
        je      .open
        cmp     ah, 3Dh
        je      .open
        jmp     far [cs:old21]
.open:  pushf
        call    far [cs:old21]
        jc      .opened
        cmp     ax, 32
        jae     .opened
        push    bx
        push    ax
        mov     bx, ax
        mov     al, [cs:call_drive]
        mov     [cs:handle_drive + bx], al
        pop     ax
        pop     bx
        clc
.opened:
        retf    2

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
        DOS
        mov     [cs:caller_psp], bx
        mov     bx, [cs:own_psp]
        mov     ah, 50h
        DOS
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
        DOS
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
        DOS
        mov     ah, 3Eh
        DOS
        ; NNNN.CUR: the cursor as the BIOS data area holds it, the shape
        ; word (40h:60h) and page 0's position word (40h:50h)
        push    cs
        pop     ds
        mov     di, [name_at]
        mov     word [di + 5], 'CU'
        mov     byte [di + 7], 'R'
        mov     dx, dump_name
        mov     ah, 3Ch
        xor     cx, cx
        DOS
        mov     word [di + 5], 'BI'
        mov     byte [di + 7], 'N'
        jc      .done
        mov     bx, ax
        mov     ax, 40h
        mov     ds, ax
        mov     dx, 60h
        mov     cx, 2
        mov     ah, 40h
        DOS
        mov     dx, 50h
        mov     cx, 2
        mov     ah, 40h
        DOS
        mov     ah, 3Eh
        DOS
.done:  mov     bx, [cs:caller_psp]
        mov     ah, 50h
        DOS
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
swap_suffix     db      'SWAP.REQ', 0
fail_text       db      'KEYHELP: cannot read KEYS.BIN', 13, 10, '$'

keys:                                   ; the script, read at install time
