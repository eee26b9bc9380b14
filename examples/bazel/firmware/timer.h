; timer.h: the timer unit of a 460 board (found beside timer.mac).
#define TIMER_CTRL   0xFF40
#define TIMER_COUNT  0xFF42
#define TIMER_START  0x01
#define TICKS(ms)    ((ms) * TICKS_PER_MS)
