// CONFIG.QZI, AUTOEXEC.QZI and MAKEBOOT.BAT for a boot floppy.
#pragma once

// install_dir ends with a backslash; problems are shown in error boxes.
void write_boot_files(const char* install_dir);
