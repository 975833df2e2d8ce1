%define main _main
%define scanf _scanf
%define printf _printf
%define putchar _putchar

