#!/usr/bin/python3
"""The command line where nothing is as usual: devices that answer badly, places that cannot be written, signals and pipes.

usage: odd_test.py SIMULATOR
"""
import json
import os
import signal
import subprocess
import sys

from device import Device
from files import picture
from odd_device import OddDevice, document, reply
from support import PASSWORD, CommandLine

LOGIN = "/api/v1/auth/login"
IN = {LOGIN: document({"token": "t" * 20, "firstlogin": 0, "code": 0})}
LIST = ("units",)

# What the device answers, the command, its exit code and a part of what it says.
ANSWERS = [
    ("a time-out that is no number", {"/dev_info": document({"timeout": "never"})}, ("info",), 8, "/dev_info is not what a device says"),
    ("information that is a list", {"/dev_info": document([1])}, ("info",), 8, "no object"),
    ("units that are numbers", {"/getTxRxList": document({"list": "[1,2]"})}, LIST, 8, "/getTxRxList is not what"),
    ("units that are no text", {"/getTxRxList": document({"list": [1]})}, LIST, 8, "/getTxRxList is not what"),
    ("units without an end", {"/getTxRxList": document(b"[" * 100_000)}, LIST, 8, "/getTxRxList is not what"),
    ("users that are numbers", {"/sim/users": document({"users": [1]})}, ("users", "list"), 8, "no list of users"),
    ("an answer that is no HTTP", {"/dev_info": b"SSH-2.0-x\r\n\r\n"}, ("info",), 8, "does not speak HTTP"),
    ("an encoding that is none", {"/dev_info": reply(b"abc", b"Content-Encoding: gzip", b"Content-Length: 3")}, ("info",), 8, "can be read"),
    ("an answer that breaks off", {"/dev_info": reply(b"{", b"Content-Length: 9")}, ("info",), 8, "broke off"),
    ("no answer", {"/dev_info": b""}, ("info",), 7, "without an answer"),
    ("a stream without pictures", {"/stream": reply(b"")}, ("preview", "--output", "x.jpg"), 8, "ended without a picture"),
    ("a stream without pictures, measured", {"/stream": reply(b"")}, ("preview",), 8, "ended without a picture"),
    ("a log that breaks off", {"/api/v1/log": reply(b"5\r\nx", b"Transfer-Encoding: chunked")}, ("download", "log"), 8, "broke off"),
    ("a path that leads elsewhere", {}, ("preview", "../dev_info?x#y", "--for", "0.1"), 6, "/preview/..%2Fdev_info%3Fx%23y"),
    ("a name that would be cut", {}, ("users", "remove", "x" * 32), 2, "31 bytes"),
    ("a folder that is not there", {"/api/v1/log": reply(b"0\r\n\r\n", b"Transfer-Encoding: chunked")}, ("download", "log", "-o", "no/where"), 2, "there is no folder"),
]
LOGINS = [
    ("a lock without end", {"code": 2, "lockTime": "x"}, 8, "/api/v1/auth/login is not what"),
    ("a token with a line break", {"code": 0, "token": "a\r\nX: y", "firstlogin": 0}, 8, "no request can carry"),
]
USAGE = [
    ("preview", "--for", "nan", "--device", "http://127.0.0.1:1"), ("events", "--for", "-1", "--device", "http://127.0.0.1:1"),
    ("events", "--send", "\udcff", "--device", "http://127.0.0.1:1"),
    ("units", "--timeout", "0"), ("units", "--timeout", "nan"), ("upload",), ("upload", "--nonsense"), ("events", "--count", "x"), ("nonsense",),
    ("check", "http://127.0.0.1:1", "--preview-seconds", "0"), ("check", "http://127.0.0.1:1", "--junit", "no/where.xml"),
    *(("info", "--device", url) for url in ("http://[::1", "http://[zz]", "http://a b", "http://x..y", "http://x:y", "http://xn--a", "http://\x1b[31m", "http://" + "a" * 300))]


def check_answers():
    for name, answers, command, code, text in ANSWERS:
        with OddDevice(IN | answers) as device, CommandLine(device.url) as line:
            line.log_in()
            try:
                line.fails(code, text, *command)
            except AssertionError as error:
                raise AssertionError(name) from error
    with OddDevice(IN | ANSWERS[0][1]) as device, CommandLine(device.url) as line:
        told = line.run("info")
        assert told.returncode == 8 and told.stderr.startswith("sdkapi: the answer to /dev_info") and told.stderr.count("\n") == 1, told
    for name, answer, code, text in LOGINS:
        with OddDevice({LOGIN: document(answer)}) as device, CommandLine(device.url) as line:
            line.fails(code, text, "login", "--password-stdin", typed="x\n")
    with OddDevice(IN) as device, OddDevice({}) as elsewhere, CommandLine(device.url) as line:
        line.log_in()
        for route in (f"{elsewhere.url}/x", f"//{elsewhere.url.partition('//')[2]}/x"):
            line.fails(6, "does not offer", "users", "list", "--route", route)
        assert not elsewhere.seen, "the token went elsewhere"
    with OddDevice({LOGIN: document({"code": 0, "token": "é☃", "firstlogin": 0}), "/dev_info": document({"model": "x"})}) as device, CommandLine(device.url) as line:
        line.log_in()
        assert line.value("info") == {"model": "x"} and "Authorization: Bearer é☃\r\n".encode() in device.seen[-1], device.seen[-1]


def check_usage():
    with CommandLine() as line:
        for arguments in USAGE:
            done = line.run(*arguments, "--json", SDKAPI_PASSWORD="x")
            assert done.returncode == 2 and set(json.loads(done.stderr)) == {"error", "advice", "status"} and not done.stdout, done
        line.fails(2, "holds no password", "login", "--password-stdin", "--device", "http://127.0.0.1:1")


def check_terminal():
    """What a device says is shown, and never obeyed: no orders to the terminal, no markup, no emoji out of an address."""
    units = [{"name": "\x1b]0;x\x07:ab:[bold]", "type": "\u202ex", "ip": "02:ab:00", "input": "日本"}]
    with OddDevice(IN | {"/getTxRxList": document({"list": json.dumps(units)})}) as device, CommandLine(device.url) as line:
        line.log_in()
        shown = line.ok("units", FORCE_COLOR="1", TERM="xterm")
        assert "\\x1b]0;x\\x07:ab:[bold]" in shown and "\\u202ex" in shown and "02:ab:00" in shown and "日本" in shown, shown
        for encoding in ("ascii", "latin-1"):
            assert "\\u65e5\\u672c" in line.ok("units", PYTHONIOENCODING=encoding)
            assert line.value("units", PYTHONIOENCODING=encoding) == units
        assert "\x1b" not in line.ok("units", NO_COLOR="1", TERM="dumb", COLUMNS="20")


def check_places(device, line):
    """Folders that cannot be written, no home at all, and outputs that are no files."""
    for place in ("/dev/null", "/proc"):
        logins = logins_of(device)
        line.fails(1, "set XDG_STATE_HOME", "login", HOME=place, SDKAPI_PASSWORD="admin")
        assert logins_of(device) == logins, "a login that nobody can use stays on the device"
        line.fails(3, "sdkapi login", "info", HOME=place)
    for full in (line.run("download", "log", "-o", "/dev/full"), shell(line, "routes > /dev/full")):
        assert full.returncode == 1 and full.stderr == "sdkapi: [Errno 28] No space left on device\n", full
    assert line.value("download", "log", "-o", "/dev/null")["bytes"] > 0 and not os.path.isfile("/dev/null")
    assert shell(line, "download custom -o - | cat").stdout == line.ok("download", "custom", "-o", "/dev/fd/1", "--json").partition('{"kind"')[0] != ""
    odd = line.home / os.fsdecode(b"p\xff.png")
    odd.write_bytes(picture())
    assert "p\\udcff.png as logo" in line.ok("upload", "logo", str(odd))
    link, real = line.home / "link", line.home / "real"
    link.symlink_to(real)
    line.ok("download", "logo", "-o", str(link))
    assert link.is_symlink() and real.read_bytes() == picture()
    for kept in (line.home / ".local/state/sdkapi").rglob("*"):
        if kept.is_file():
            kept.write_bytes(b"\xff\xfe")
    line.fails(3, "sdkapi login", "info")
    line.log_in()


def logins_of(device):
    """How many logins the device knows, the one that asks included."""
    token = device.log_in()
    status = device.exchange(f"GET /sim/sessions HTTP/1.1\r\nHost: d\r\nAuthorization: Bearer {token}\r\n\r\n".encode())
    device.exchange(f"POST /logout HTTP/1.1\r\nHost: d\r\nAuthorization: Bearer {token}\r\nContent-Length: 0\r\n\r\n".encode())
    return status.count(b'"id"')


def shell(line, command):
    return subprocess.run(" ".join([*line.command, command]), shell=True, capture_output=True, text=True, timeout=120, cwd=line.home, env=line.environment, check=False)


def started(line, *arguments):
    return subprocess.Popen([*line.command, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=line.home,
                            env=line.environment | {"SDKAPI_PASSWORD": "admin"})


def check_ends(device, line):
    """The end of the reader, of the person's patience, and of the device."""
    assert shell(line, "routes | head -n 0").stderr == ""
    for end, code, text in ((lambda process: process.send_signal(signal.SIGINT), 130, ""),
                            (lambda process: device.lose_power(), 4, "sdkapi: the device has ended the event channel; does it restart? wait, and log in again\n")):
        following = started(line, "events", "--user", "admin")
        assert "hello" in following.stdout.readline()
        end(following)
        assert (following.communicate(timeout=120)[1], following.returncode) == (text, code), following.args
    line.fails(3, "has ended", "whoami")
    line.log_in()
    device.stop()
    line.fails(4, "no connection", "whoami")
    device.start()


def check_addresses(device, line):
    """One spelling for each device; proxies are for elsewhere."""
    line.log_in()
    port = device.port
    for spelling in (f"127.0.0.1:{port}", f"http://127.0.0.1:{port}/", f"HTTP://127.0.0.1:{port}/a?b#c", f"http://user:word@127.0.0.1:{port}"):
        assert line.value("whoami", "--device", spelling)["device"] == f"http://127.0.0.1:{port}"
    nowhere = "http://127.0.0.1:1"
    proxies = {name: nowhere for name in ("http_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy")}
    assert line.value("info", **proxies)["model"] == "SIM-8X8"
    assert line.value("events", "-n", "1", "-u", "admin", SDKAPI_PASSWORD="admin", **proxies)["type"] == "hello"
    long = PASSWORD + "é" * 120
    line.ok("users", "add", "long", SDKAPI_NEW_PASSWORD=long)
    line.ok("login", "-u", "long", SDKAPI_PASSWORD=long)
    line.fails(2, "511 bytes", "users", "password", SDKAPI_PASSWORD=long, SDKAPI_NEW_PASSWORD=long[::-1])


def main():
    check_answers()
    check_usage()
    check_terminal()
    with Device(sys.argv[1]) as device, CommandLine(f"http://127.0.0.1:{device.port}") as line:
        line.log_in()
        check_places(device, line)
        check_ends(device, line)
        check_addresses(device, line)
    print("nothing odd ends in a traceback")


main()
