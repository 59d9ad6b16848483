// qxrun --doctor: why the reader on USB cannot be opened, and what to do.
#pragma once

// Prints what it finds; 0 when the transaction library's port (USB1) opens.
int doctor();
