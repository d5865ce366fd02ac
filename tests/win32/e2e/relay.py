"""Wine's relay trace of a program's calls into the platform (WINEDEBUG=+relay,
limited by RelayInclude in the prefix), read back as the calls made in order,
with their arguments and results."""
import re


class Call:
    """One traced call: module, function, its arguments (numbers, with the text
    the trace shows for string arguments) and its result."""

    def __init__(self, thread, module, function, arguments):
        self.thread, self.module, self.function = thread, module, function
        self.args, self.texts = [], []
        for argument in split_arguments(arguments):
            number, _, text = argument.partition(" ")
            self.args.append(int(number, 16) if re.fullmatch(r"[0-9a-fA-F]+", number) else None)
            self.texts.append(text.strip().strip('"').replace("\\\\", "\\") if text else None)
        self.result = None

    def __repr__(self):
        shown = ",".join(t if t else (f"{a:x}" if a is not None else "?") for a, t in zip(self.args, self.texts))
        return f"{self.function}({shown})={'?' if self.result is None else f'{self.result:x}'}"


def split_arguments(text):
    parts, current, quoted = [], "", False
    for i, c in enumerate(text):
        if c == '"' and (i == 0 or text[i - 1] != "\\"):
            quoted = not quoted
        if c == "," and not quoted:
            parts.append(current)
            current = ""
        else:
            current += c
    if current:
        parts.append(current)
    return parts


CALL_LINE = re.compile(r"^([0-9a-f]+):Call (\w+)\.(\w+)\((.*)\) ret=[0-9a-f]+$")
RET_LINE = re.compile(r"^([0-9a-f]+):Ret  (\w+)\.(\w+)\(\) retval=([0-9a-f]+) ret=[0-9a-f]+$")


def parse_relay(text):
    """The calls of a relay trace in the order they were made; results filled in."""
    calls, open_calls = [], {}
    for line in text.splitlines():
        m = CALL_LINE.match(line)
        if m:
            call = Call(*m.groups())
            calls.append(call)
            open_calls.setdefault((call.thread, call.function), []).append(call)
            continue
        m = RET_LINE.match(line)
        if m:
            pending = open_calls.get((m.group(1), m.group(3)))
            if pending:
                pending.pop().result = int(m.group(4), 16)
    return calls
