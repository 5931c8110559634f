#!/usr/bin/env python3
"""Proves that the Default kernel variant runs on a processor without AVX.

check_default_without_avx.py <objdump> <nm> "<Default objects;...>" "<AVX2 objects;...>" [linked...]

The objects: no Default kernel object may hold a VEX/EVEX instruction or a ymm/zmm/mask
register, and the AVX2 objects must hold some (else the pattern is broken).

The linked binaries: the linker keeps one copy of each inline function or template instance
that several objects define (a weak symbol), and the copy it keeps may come from an AVX2
object. So in each binary, every function a Default kernel reaches through direct calls and
jumps, going on through weak functions, must be free of AVX instructions as well. Calls
through kernel pointers are indirect and choose their own variant; strong functions outside
the kernels are compiled once, with the library's flags, and end the walk.
"""
import re
import subprocess
import sys

AVX = re.compile(r'^\s*[0-9a-f]+:\s+(v[a-z0-9]+\s|.*%[yz]mm|.*%k[0-7])')
FUNCTION = re.compile(r'^([0-9a-f]+) <(.*)>:$')
DIRECT = re.compile(r'^\s*[0-9a-f]+:\s+(?:call|jmp|j[a-z]+)\s+([0-9a-f]+) <')
# A Default kernel: its entry or helper carries the variant's suffix or namespace.
DEFAULT_NAME = re.compile(r'glarvex_kernels_Default::|\b\w+_Default\b')
AVX2_NAME = re.compile(r'glarvex_kernels_AVX2::|\b\w+_AVX2\b')


def disassemble(objdump, files):
    return subprocess.run([objdump, '-d', '--no-show-raw-insn', '-C', *files], check=True,
                          capture_output=True, text=True).stdout.splitlines()


def avx_lines(lines, limit=5):
    return [line for line in lines if AVX.match(line)][:limit]


def functions(lines):
    """{address: (name, [instruction lines])} of one binary's disassembly."""
    found, current = {}, None
    for line in lines:
        m = FUNCTION.match(line)
        if m:
            current = int(m.group(1), 16)
            found[current] = (m.group(2), [])
        elif current is not None and line.strip():
            found[current][1].append(line)
    for start, (_, body) in found.items():
        skip_prologue_data(start, body)
    return found


JUMP_AT = re.compile(r'^\s*([0-9a-f]+):\s+jmp\s+([0-9a-f]+) <')
ADDRESS = re.compile(r'^\s*([0-9a-f]+):')


def skip_prologue_data(start, body):
    """A function that opens by jumping over a few bytes (the sanitizer build's function
    signature, data the disassembler would decode as instructions) keeps only what runs."""
    m = JUMP_AT.match(body[0]) if body else None
    if not m or int(m.group(1), 16) != start:
        return
    target = int(m.group(2), 16)
    if not start < target <= start + 16:
        return
    body[1:] = [line for line in body[1:]
                if not (ADDRESS.match(line) and start < int(ADDRESS.match(line).group(1), 16) < target)]


def weak_addresses(nm, binary):
    out = subprocess.run([nm, '--defined-only', binary], check=True, capture_output=True,
                         text=True).stdout
    weak = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] in ('W', 'V'):
            weak.add(int(parts[0], 16))
    return weak


def check_linked(objdump, nm, binary):
    """The Default functions of one linked binary (a test's own code may hold none) and the
    problems found in it, or a reason the check could not work."""
    funcs = functions(disassemble(objdump, [binary]))
    weak = weak_addresses(nm, binary)
    defaults = [a for a, (name, _) in funcs.items() if DEFAULT_NAME.search(name) and not name.endswith('@plt')]
    if not defaults:
        return 0, []
    if not any(AVX2_NAME.search(name) and not name.endswith('@plt') and avx_lines(body, 1)
               for name, body in funcs.values()):
        return len(defaults), [f'{binary}: no AVX instruction found in its AVX2 kernels: the check is broken']
    # A call to a function of the binary's own that others may interpose goes through its
    # PLT stub: follow the stub to the copy the binary holds.
    by_name = {name: a for a, (name, _) in funcs.items()}
    problems, seen, todo = [], set(defaults), list(defaults)
    reached_from = {a: None for a in defaults}
    while todo:
        address = todo.pop()
        name, body = funcs[address]
        found = avx_lines(body, 3)
        if found:
            path, step = [], address
            while step is not None:
                path.append(funcs[step][0])
                step = reached_from[step]
            problems.append(f'{binary}: AVX code reached from the Default variant: ' +
                            ' <- '.join(path) + '\n    ' + '\n    '.join(found))
        for line in body:
            m = DIRECT.match(line)
            if not m:
                continue
            target = int(m.group(1), 16)
            if target in funcs and funcs[target][0].endswith('@plt'):
                target = by_name.get(funcs[target][0][:-len('@plt')])
            if target is None or target in seen or target not in funcs:
                continue  # another library's, or within the function
            if target in weak or DEFAULT_NAME.search(funcs[target][0]):
                seen.add(target)
                reached_from[target] = address
                todo.append(target)
    return len(defaults), problems


def main():
    objdump, nm, default_objects, avx2_objects = sys.argv[1:5]
    linked = sys.argv[5:]
    found = avx_lines(disassemble(objdump, default_objects.split(';')))
    if found:
        print('AVX instructions in the Default kernel variant:\n' + '\n'.join(found))
        return 1
    if not avx_lines(disassemble(objdump, avx2_objects.split(';')), 1):
        print('the check found no AVX instruction in the AVX2 variant either: it is broken')
        return 1
    problems, walked = [], 0
    for binary in linked:
        count, found = check_linked(objdump, nm, binary)
        walked += count
        problems += found
    if linked and walked == 0:
        problems.append('no Default kernel found in the linked binaries: the check cannot read them')
    if problems:
        print('\n'.join(problems))
        return 1
    print(f'Default kernel objects hold no AVX instruction, and in {len(linked)} linked '
          f'binaries the {walked} Default functions reach none')
    return 0


if __name__ == '__main__':
    sys.exit(main())
