; board.h: addresses of the NQ16A board.
#ifndef BOARD_H
#define BOARD_H
#define UART_BASE   0x40011000
#define UART_DATA   0x00
#define UART_STATUS 0x04
#define TX_READY    0x20
#define STACK_TOP   0x2000FFF0
#define BAUD_DIV(clock, baud)  ((clock) / (16 * (baud)))
#endif
