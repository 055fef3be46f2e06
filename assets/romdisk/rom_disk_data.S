// g_RomDisk: the built-in resource disk image that make_romdisk draws at build time,
// pulled in whole with .incbin. The generated header names the file and carries its size
// and CRC-32, so a new image also changes this file's preprocessed text (a compiler cache
// does not look into .incbin files).
#include "rom_disk_image.h"

    .section .rodata.g_RomDisk,"a",@progbits
    .balign 64
    .globl g_RomDisk
    .type g_RomDisk, @object
g_RomDisk:
    .incbin ROM_DISK_FILE
.Lrom_disk_end:
    .size g_RomDisk, .Lrom_disk_end - g_RomDisk
    .if .Lrom_disk_end - g_RomDisk - ROM_DISK_BYTES
    .error "the resource disk image is not the size its header gives"
    .endif
    .set .Lrom_disk_crc32, ROM_DISK_CRC32

    .balign 4
    .globl g_RomDiskBytes
    .type g_RomDiskBytes, @object
g_RomDiskBytes:
    .long ROM_DISK_BYTES
    .size g_RomDiskBytes, 4

    .section .note.GNU-stack,"",@progbits
