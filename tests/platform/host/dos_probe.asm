; Runs the DOS calls listed in CASES.TXT and prints DOS's answers, so that
; the simulated DOS can be compared with DOSBox's. A line of CASES.TXT is
; two hex digits (the int 21h function: 39h, 3Bh, 3Ch, 0Eh or 36h), a space
; and the argument: a path, or two hex digits for 0Eh and 36h (DL). Each
; answer line is the carry flag, AX in hex and the current directory of the
; current drive (function 47h). Assemble with nasm -f bin.
org 100h

start:
    mov ax, 3D00h
    mov dx, cases_name
    int 21h
    jc done
    mov bx, ax
    mov ah, 3Fh
    mov cx, BUFFER_BYTES
    mov dx, buffer
    int 21h
    mov di, buffer
    add di, ax
    mov byte [di], 0
    mov ah, 3Eh
    int 21h
    mov si, buffer

next_line:
    cmp byte [si], 0
    je done
    call parse_hex
    mov [function], al
    inc si
    mov di, argument
copy:
    mov al, [si]
    cmp al, 0
    je copied
    cmp al, 13
    je copied
    cmp al, 10
    je copied
    mov [di], al
    inc si
    inc di
    jmp copy
copied:
    mov byte [di], 0
skip_eol:
    cmp byte [si], 13
    je skip_one
    cmp byte [si], 10
    jne run
skip_one:
    inc si
    jmp skip_eol

run:
    push si
    mov ah, [function]
    cmp ah, 0Eh
    je select_drive
    cmp ah, 36h
    je free_space
    mov dx, argument
    cmp ah, 3Ch
    je create
    int 21h
    jmp report

create:
    xor cx, cx
    int 21h
    jc report
    mov bx, ax
    mov ah, 3Eh
    int 21h
    xor ax, ax
    clc
    jmp report

select_drive:
    mov si, argument
    call parse_hex
    mov dl, al
    mov ah, 0Eh
    int 21h
    mov ah, 19h
    int 21h
    xor ah, ah
    clc
    jmp report

free_space:
    mov si, argument
    call parse_hex
    mov dl, al
    mov ah, 36h
    int 21h
    clc

report:
    mov [result], ax
    mov dl, '0'
    jnc no_carry
    mov dl, '1'
no_carry:
    call put_char
    call put_space
    mov al, [result + 1]
    call put_hex
    mov al, [result]
    call put_hex
    call put_space
    mov byte [directory], 0 ; left empty when the drive has none
    mov ah, 47h
    xor dl, dl
    mov si, directory
    int 21h
    mov si, directory
put_directory:
    mov dl, [si]
    cmp dl, 0
    je end_line
    call put_char
    inc si
    jmp put_directory
end_line:
    mov dl, 13
    call put_char
    mov dl, 10
    call put_char
    pop si
    jmp next_line

done:
    mov ax, 4C00h
    int 21h

; Two hex digits at SI into AL; SI moves past them.
parse_hex:
    call parse_digit
    mov ah, al
    shl ah, 4
    call parse_digit
    or al, ah
    ret
parse_digit:
    mov al, [si]
    inc si
    sub al, '0'
    cmp al, 9
    jbe .done
    and al, 0DFh
    sub al, 7
.done:
    ret

put_space:
    mov dl, ' '
put_char:
    push ax
    mov ah, 2
    int 21h
    pop ax
    ret

put_hex:
    push ax
    shr al, 4
    call put_digit
    pop ax
    and al, 0Fh
put_digit:
    add al, '0'
    cmp al, '9'
    jbe .out
    add al, 7
.out:
    mov dl, al
    jmp put_char

BUFFER_BYTES equ 8000
cases_name db "CASES.TXT", 0
function db 0
result dw 0
argument times 128 db 0
directory times 68 db 0
buffer:
