/* SETUP.EXE's load image in the small model: the code segment from offset
   0, then, at the next paragraph, the data segment from offset 0 (constants,
   initialised data), then what is not in the file: zeroed data, the heap and
   the stack. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

HEAP_BYTES = 4160;   /* the 4000-byte reservation at start-up and its header */
STACK_BYTES = 2048;  /* the deepest run in DOSBox used 582 bytes; a critical error
                        stacks its box 256 bytes below the failing call */

SECTIONS
{
    .text 0 : AT(0) {
        KEEP(*(.start))
        *(.text .text.*)
    }
    __code_end = .;
    __data_paragraph = (SIZEOF(.text) + 15) / 16;

    /* Offset 0 of the data segment holds nothing, so that no object has the
       address of a null pointer. */
    .data 0 : AT(__data_paragraph * 16) {
        LONG(0)
        *(.rodata .rodata.*)
        *(.data .data.*)
    }
    .bss (NOLOAD) : {
        . = ALIGN(4);
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    __heap_start = __bss_end;
    __heap_end = __heap_start + HEAP_BYTES;
    __stack_top = __heap_end + STACK_BYTES;
    __memory_paragraphs = __data_paragraph + (__stack_top + 15) / 16;
    ASSERT(__stack_top <= 0xFFF0, "the data segment is larger than 64 KB")
    ASSERT(__code_end <= 0x10000, "the code segment is larger than 64 KB")

    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame) *(.eh_frame_hdr)
        *(.init_array*) *(.fini_array*) *(.ctors*) *(.dtors*)
    }
}
