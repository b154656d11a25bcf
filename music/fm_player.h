// The FM (OPL2) background-music player, driven from the system timer.
#pragma once

#include <stdint.h>

enum : uint16_t { FM_INDEX_PORT = 0x388, FM_DATA_PORT = 0x389 };

uint16_t fm_detect(void);
void fm_timer_hook(uint16_t mode);
void fm_pause(void);
void fm_resume(void);
void fm_set_volume(uint16_t volume);
void fm_start(void);
void fm_stop(void);
void fm_write(uint16_t register_word);
// fm_tick (the interrupt-8 body) is declared in platform.h.
