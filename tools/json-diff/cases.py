#!/usr/bin/env python3
"""Cases for the differential check: hand-written seeds per type, then random mutations of them.

Each output line is "TYPE MODE HEX". Usage: cases.py [mutations-per-seed] [random-seed] [corpus-folder]
Files of a corpus folder (for example the fuzzer's) are added as cases of every record type.
"""
import os
import random
import sys

U = "069a79f4-44e9-4726-a5be-fca90e38aaf5"
SEEDS = {
    "Account": [
        '{"kind":"offline","username":"Steve","uuid":"%s"}' % U,
        '["microsoft","Alex","%s"]' % U.replace("-", ""),
        '["microsoft","Alex"]', '[]', '["offline","a","%s",1]' % U, '{}', '{"Kind":"offline"}',
        '{"kind":{"offline":null},"username":"x","uuid":"{%s}"}' % U.upper(),
        '{"kind":{"offline":1}}', '{"kind":{"offline":null,"x":1}}', '{"kind":{}}', '{"kind":{1:null}}',
        '{"kind":"Microsoft"}', '{"kind":null}', '{"kind":"offline","kind":"offline"}',
        '{"kind":"offline","username":null}', '{"kind":"offline","username":"x","uuid":"urn:uuid:%s"}' % U,
        '{"kind":"offline","username":"x","uuid":"%s"}' % U[:-1], '{"uuid":"g%s"}' % U[1:],
        '{"uuid":"%s"}' % U.replace("-", "")[:31], '{"uuid":"%s-"}' % U, '{"uuid":"0-1-2-3-4"}',
        '{"uuid":"%s"}' % U.replace("-", "", 1), '{"uuid":"{%s"}' % U, '{"uuid":"é%s"}' % U[1:],
        '{"uuid":5}', '{"uuid":""}', ' \n {"kind" : "offline" ,\n "username":"x"}\n', '{"kind":"off\\u006cine"}',
    ],
    "AccountsFile": ['{"accounts": []}', '{"active": null, "accounts": []}', '{}', '{"active":"%s"}' % U,
                     '{"accounts":[{"kind":"offline","username":"a","uuid":"%s"}],"active":"x"}' % U],
    "Settings": ['{}', '{"memoryAuto":false,"maxMemoryMb":2048,"perMode":{"b":{"maxMemoryMb":1024},"a":{}},'
                 '"modeOrder":["a","b"]}', '[]', '[true,1024]', '[true,1024,{},[],false,1]',
                 '{"perMode":{"a":{"maxMemoryMb":null}}}', '{"maxMemoryMb":null}', '{"perMode":{"a":[5]}}',
                 '{"perMode":{"a":{},"a":{"maxMemoryMb":3}}}', '{"modeOrder":["a",]}'],
    "Invite": ['[]', '{}', '{"approximate_presence_count":12}', '[null]', '[3,4]', '{"approximate_presence_count":-1}'],
    "Rules": ['{"required":"x"}', '[]', '["x"]', '["x",null]', '["x",null,"d"]', '["x",null,"d",null,5]',
              '{"required":"x","defaulted":null}', '{"optional":null}', '{"required":1}'],
    "Numbers": ['{"u32":4294967296}', '{"u32":4294967295}', '{"u32":5.0}', '{"u32":"5"}', '{"u32":-1}',
                '{"u64":18446744073709551615}', '{"u64":18446744073709551616}', '{"i64":-9223372036854775808}',
                '{"i64":-9223372036854775809}', '{"i64":9223372036854775808}', '{"f64":1e309}', '{"f64":-1e-400}',
                '{"u32":-0}', '{"u32":01}', '{"u32":1.}', '{"u32":1.e5}', '{"u32":1e}', '{"u32":1e+}', '{"u32":+1}',
                '{"u32":-}', '{"f64":1.5e300}', '{"u32":1e300}', '{"u32":123456789012345678901234567890}',
                '{"f64":0.1}', '{"f64":1e99999999999}', '{"f64":0e99999999999}', '{"u64":1e-5}', '{"u32":true}',
                '{"u32":[1]}', '{"u32":{}}', '{"u32":nul}', '{"u32":tru}', '{"i64":"a\\n\\"b\\u0001"}',
                '{"f64":-0.0}', '{"u32":0.000001}', '{"u32":1.5e-7}', '{"u32":12345678901234567890e10}'],
    "Raw": ['{"data":[1,-2,3.5,"x",true,null,{"b":1,"a":2,"a":3}]}', '{"thumbnail":null}', '{"thumbnail":{"u":1}}',
            '{"data":null}', '[]', '[1,2]', '[1,2,3]'],
    "Lists": ['{"items":[1,]}', '{"items":[1 2]}', '{"items":[,1]}', '{"items":[1', '{"items":[1,',
              '{"nested":[[1],[2,3],[]]}', '{"flags":{"a":true,"a":false}}', '{"flags":{"a":1}}',
              '{"owners":{"%s":"x","%s":"y"}}' % (U, U.upper()), '{"owners":{"nope":"x"}}',
              '{"owners":{"nope" :"x"}}', '{"flags":{1:true}}', '{"flags":{"a" true}}', '{"flags":{"a":true,}}'],
    "Entry": ['{"type":"directory"}', '{"type":"file","url":"u"}', '{"type":"link","target":"t","x":[1,{}]}',
              '{"url":"u"}', '{"type":"socket"}', '{"type":"file","type":"file"}', '["file","u",true]', '["file"]',
              '[]', '["directory",1]', '"file"', 'null', '5', '{"type":5}', '{"type":"file","url":"u","url":"v"}',
              '{"type":"file"}', '["file","u",true,1]', '{"type":"link","target":5}'],
    "Entries": ['[{"type":"file"}, {"type":"directory"}]', '[{"type":"link","target":1} , 2]'],
    "Arguments": ['["a",{"rules":[],"value":"v"},{"rules":["r"],"value":["x","y"]}]', '["a", 5, "b"]',
                  '[{"rules":[],"value":5}]', '[["a"]]', '[{"value":"v","rules":[],"x":null}]',
                  '[{"rules":[],"rules":[],"value":"v"}]'],
    "Payload": ['{"id":"x","note":"n","count":3}', '{"id":"x"}'],
    "Fixed": ['{"tint":["a","b"],"zoom":1.5}', '{"tint":["a"]}', '{"tint":["a","b","c"]}', '{"tint":"a"}',
              '{"tint":["a","b"],"zoom":0.1}'],
    "Value": ['', ' ', '\ufeff{}', '{"a":1} x', '[1,]', '{"a":1,}', '{"a":1 "b":2}', '{"a" 1}', '{1:2}', '[1 2]',
              '"\\u00e9\\ud83d\\ude00"', '"\\ud83d"', '"\\ud83dx"', '"\\ud83d\\n"', '"\\ude00"', '"\\ud83d\\u0041"',
              '"\\u12"', '"\\x"', '"a\tb"', '"a\nb"', '"abc', '"\\', '"\\u"', 'tru', 'nulL', 'falsey', '-',
              '[', '{', '{"a"', '{"a":', '{"a":1', '[1,[2,[3]]]', '1.5e-7', '123456789012345680000',
              '-9223372036854775808', '1e16', '1e17', '0.00001', '0.000001', '5', '-5', '[true,false,null]',
              '"\\/\\b\\f\\n\\r\\t\\"\\\\"', '{"b":1,"a":{"d":[],"c":{}}}', '\n\n  x', '"é"', '1.0', '-0'],
    "Strings": ['["a","b"]', '["a",1]', '["\\u0000"]', '[null]', '{"a":1}'],
    "Kind": ['"offline"', '{"microsoft":null}', '{"microsoft":null} ', '{"microsoft":null', '{"microsoft"}',
             '{"microsoft" null}', '{"x":null}', '{}', '{"offline":{}}', '5', 'null', '"x"'],
    "Kinds": ['["offline",{"microsoft":null}]', '[{"offline":null,"microsoft":null}]'],
    "Uuid": ['"%s"' % U, '"%s"' % U.replace("-", ""), '"{%s}"' % U, '"urn:uuid:%s"' % U, '"%s0"' % U,
             '"%s"' % U[:-2], '"%s"' % U.replace("-", "")[:30], '"zz"', '"%s"' % U.replace("-", "_")],
    "U32": ['5', ' 5 ', '5 5', '5,', '4294967296', '-1', '"5"'],
    "Tokens": ['{"%s":{"kind":"offline","username":"a","uuid":"%s"}}' % (U, U), '{"x":{}}'],
}

DEEP = [("Value", "[" * n + "]" * n) for n in (126, 127, 128)] + [
    ("Settings", '{"x":' + "[" * 500 + "]" * 500 + "}"), ("Settings", '{"x":' + "[" * 100000 + "]" * 100000 + "}"),
    ("Lists", '{"nested":' + "[" * 3 + "]" * 3 + "}"), ("Raw", '{"data":' + "[" * 126 + "]" * 126 + "}"),
    ("Raw", '{"data":' + "[" * 127 + "]" * 127 + "}"), ("Settings", '{"x":' + "[" * 100 + "}"),
    ("Lists", '{"nested":[[' + "]" * 2 + "}"), ("Entries", "[" + '{"type":"link","target":' + "[" * 126 + "]" * 126 + "}]"),
    ("Arguments", "[" * 127 + "]" * 127), ("Value", "[" * 64 + "{" * 63 + '"a":1' + "}" * 63 + "]" * 64),
    ("Value", '{"a":' * 128 + "1" + "}" * 128), ("Kinds", "[" * 126 + '{"offline":null}' + "]" * 126),
    ("Kinds", "[" * 127 + '{"offline":null}' + "]" * 127),
]


KEYS = {
    "Account": ["kind", "username", "uuid"], "AccountsFile": ["active", "accounts"],
    "Settings": ["memoryAuto", "maxMemoryMb", "perMode", "modeOrder", "launchAtLogin"],
    "Rules": ["required", "optional", "defaulted", "optionalDefaulted"], "Numbers": ["u32", "u64", "i64", "f64"],
    "Raw": ["data", "thumbnail"], "Lists": ["items", "nested", "flags", "owners"],
    "Entry": ["type", "url", "executable", "target"], "Payload": ["id", "note", "count"], "Fixed": ["tint", "zoom"],
}
SCALARS = ['null', 'true', 'false', '0', '-1', '4294967296', '1.5', '-0', '1e400', '"offline"', '"microsoft"',
           '"%s"' % U, '"file"', '"link"', '"directory"', '"x"', '"\\u00e9"', '""', '[]', '{}']


def ws(rng):
    return rng.choice(["", "", "", " ", "\n", "\n  ", "\t", "\r\n"])


def value(rng, depth, keys):
    r = rng.random()
    if depth > 3 or r < 0.45:
        return rng.choice(SCALARS)
    if r < 0.7:
        items = [value(rng, depth + 1, keys) for _ in range(rng.randint(0, 3))]
        return "[" + ",".join(ws(rng) + i + ws(rng) for i in items) + "]"
    members = []
    for _ in range(rng.randint(0, 4)):
        key = rng.choice(keys + ["x", "type", U])
        members.append(ws(rng) + '"%s"' % key + ws(rng) + ":" + ws(rng) + value(rng, depth + 1, keys) + ws(rng))
    return "{" + ",".join(members) + "}"


def structured(rng, ty):
    keys = KEYS.get(ty, ["a", "b"])
    return ws(rng) + value(rng, 0 if ty not in KEYS else 1, keys) + ws(rng) if ty not in KEYS else \
        ws(rng) + "{" + ",".join(ws(rng) + '"%s"' % rng.choice(keys + ["x"]) + ws(rng) + ":" + ws(rng) +
                                 value(rng, 1, keys) + ws(rng) for _ in range(rng.randint(0, 4))) + "}" + ws(rng)


def mutate(rng, data):
    data = bytearray(data)
    for _ in range(rng.randint(1, 3)):
        op = rng.random()
        pos = rng.randint(0, len(data))
        if op < 0.35 and data:
            del data[min(pos, len(data) - 1)]
        elif op < 0.7:
            data[pos:pos] = rng.choice([b",", b"]", b"}", b"[", b"{", b'"', b":", b"\\", b"n", b"0", b"-", b".",
                                        b"e", b" ", b"\n", b"\x01", b"\xff", b"\xc3", b"1", b"u", b"9" * 20])
        elif data:
            data[min(pos, len(data) - 1)] = rng.randrange(256)
    return bytes(data)


def main():
    per_seed = int(sys.argv[1]) if len(sys.argv) > 1 else 40
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
    out = sys.stdout
    for ty, seeds in SEEDS.items():
        for seed in seeds:
            data = seed.encode()
            for mode in ("bytes", "text", "value"):
                out.write(f"{ty} {mode} {data.hex()}\n")
            for _ in range(per_seed):
                out.write(f"{ty} bytes {mutate(rng, data).hex()}\n")
    for ty in SEEDS:
        for _ in range(per_seed * 5):
            data = structured(rng, ty).encode()
            out.write(f"{ty} bytes {data.hex()}\n")
            if rng.random() < 0.3:
                out.write(f"{ty} value {data.hex()}\n")
            if rng.random() < 0.3:
                out.write(f"{ty} bytes {mutate(rng, data).hex()}\n")
    for ty, text in DEEP:
        out.write(f"{ty} bytes {text.encode().hex()}\n")
    if len(sys.argv) > 3 and os.path.isdir(sys.argv[3]):
        for name in sorted(os.listdir(sys.argv[3])):
            try:
                with open(os.path.join(sys.argv[3], name), "rb") as f:
                    data = f.read()
            except FileNotFoundError:  # the fuzzer replaced it meanwhile
                continue
            for ty in ["Value", "Account", "AccountsFile", "Settings", "Rules", "Numbers", "Raw", "Lists",
                       "Fixed", "Payload", "Entries", "Arguments", "Tokens"]:
                out.write(f"{ty} bytes {data.hex()}\n")


main()
