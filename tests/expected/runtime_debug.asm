print_int:
enter 0,0
pusha
pushf
and dword [esp], ~0x100
push eax
push dword format_int
call printf
pop ecx
pop ecx
popf
popa
leave
ret
read_int:
enter 4,0
mov dword [ebp-4], 0
pusha
pushf
and dword [esp], ~0x100
lea eax, [ebp-4]
push eax
push dword format_int
call scanf
pop ecx
pop ecx
popf
popa
mov eax, [ebp-4]
leave
ret
print_string:
enter 0,0
pusha
pushf
and dword [esp], ~0x100
push eax
push dword format_string
call printf
pop ecx
pop ecx
popf
popa
leave
ret
print_nl:
enter 0,0
pusha
pushf
and dword [esp], ~0x100
push dword 10
call putchar
pop	ecx
popf
popa
leave
ret
segment .data
	format_int db "%i",0
	format_string db "%s",0
	msg_in db "Enter number: ",0
	msg_out db "Result: ",0
