// vexdrv: the assembler driver of the 460 tool chain.
int main() { return 0; }
