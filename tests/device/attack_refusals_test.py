#!/usr/bin/python3
"""Each refused upload tells its reason, to the login that sent it and to nobody else.

usage: attack_refusals_test.py SIMULATOR
"""
import json
import pathlib
import subprocess
import sys
import tempfile

from channel import Channel
from device import Device, Reply, form, request
from files import certificate, firmware, picture

PASSWORD = "Correct-Horse-7"
NO_PICTURE = "it is no PNG, JPEG or BMP picture"


def expired():
    with tempfile.TemporaryDirectory() as folder:
        for command in (("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out", "request.pem", "-subj", "/CN=device"),
                        ("x509", "-req", "-in", "request.pem", "-signkey", "key.pem", "-days", "-1", "-out", "cert.pem")):
            subprocess.run(["openssl", *command], cwd=folder, check=True, capture_output=True)
        return b"".join((pathlib.Path(folder) / name).read_bytes() for name in ("cert.pem", "key.pem"))


def send(device, token, path, content, headers=None):
    body, kind = form(content)
    return Reply(device.exchange(request("post", path, token, body, kind, headers)))


def refusals(device, token):
    reply = Reply(device.exchange(request("get", "/sim/refusals", token)))
    assert reply.status == 200, reply.raw
    told = json.loads(reply.content())["refusals"]
    assert all(entry.keys() == {"route", "reason", "age"} and 0 <= entry["age"] < 600 for entry in told), told
    return [(entry["route"], entry["reason"]) for entry in told]


def rows():
    """Route, content, answer, reason."""
    good = certificate()
    head, end = good.split(b"-----BEGIN PRIVATE KEY-----")
    other = certificate().split(b"-----BEGIN PRIVATE KEY-----")[1]
    https = "/api/v1/security/https_setting"
    return [
        ("/upload/logo", b"no picture", 500, NO_PICTURE, {}),
        ("/upload/edid", b"short", 500, "it is not made of whole EDID blocks", {}),
        ("/upload/scene", b"{", 500, "no JSON at byte 2", {}),
        ("/api/v1/settings/import", b"no zip", 500, "no whole zip archive, or too many entries", {}),
        ("/api/v1/fw_upload", b"no firmware", 406, "no firmware container", {}),
        ("/api/v1/fw_upload", firmware("0.1.0"), 406, "version 0.1.0 is older than what runs", {}),
        (https, b"no certificate", 406, "it is no PEM file", {}),
        (https, expired(), 500, "it has expired", {}),
        (https, head + b"-----BEGIN PRIVATE KEY-----" + other, 406, "its key cannot be used: key values mismatch", {}),
        (https, head, 500, "it has no key, and no key of this device belongs to it", {}),
        ("/api/v1/security/ieee802_1x_setting", good, 406, "the port is none", {"Port": "0"}),
    ]


def check_reasons(device):
    token = device.token()
    channel = Channel(device, token)
    for route, content, status, reason, headers in rows():
        assert send(device, token, route, content, headers).status == status, (route, reason)
        told = refusals(device, token)
        assert told[0] == (route, reason), told[0]
        assert [entry[0] for entry in told].count(route) == 1, told
        kind = {"phase": "failed"} if "fw" in route else {"done": True, "ok": False, "route": route}
        channel.wait_for("upgrade" if "fw" in route else "upload", reason=told[0][1], **kind)
    channel.socket.close()


def check_that_they_are_ones_own(device):
    admin = device.token()
    create = json.dumps({"username": "kim", "password": PASSWORD, "role": 2}).encode()
    assert Reply(device.exchange(request("post", "/createuser", admin, create, "application/json"))).status == 200
    first = device.log_in("kim", PASSWORD)
    change = json.dumps({"username": "kim", "oldpassword": PASSWORD, "newpassword": PASSWORD + "x"}).encode()
    device.exchange(request("post", "/change/password", first, change, "application/json"))
    kim, again = (device.log_in("kim", PASSWORD + "x") for _ in range(2))
    assert send(device, kim, "/upload/logo", b"no picture").status == 500
    assert refusals(device, kim) == [("/upload/logo", NO_PICTURE)]
    assert refusals(device, again) == [], "another login of the same user"
    assert refusals(device, admin) == [], "an administrator"
    assert Reply(device.exchange(request("get", "/sim/refusals", "nobody's"))).status == 401
    assert send(device, kim, "/upload/logo", picture()).status == 200
    assert refusals(device, kim) == [], "a good one takes the reason away"


def check_bound(device):
    token = device.token()
    for number in range(70):
        assert send(device, token, f"/upload/logo/{number}", b"no picture").status in (404, 500)
        assert send(device, token, f"/upload/bg?{number}", b"no picture").status == 500
    assert len(refusals(device, token)) <= 64


def main():
    with Device(sys.argv[1]) as device:
        check_reasons(device)
    with Device(sys.argv[1]) as device:
        check_that_they_are_ones_own(device)
        check_bound(device)
    with Device(sys.argv[1], "--no-auth") as device:
        assert send(device, "", "/upload/logo", b"no picture").status == 500
        assert refusals(device, "") == [("/upload/logo", NO_PICTURE)]
    print("reasons are told")


main()
