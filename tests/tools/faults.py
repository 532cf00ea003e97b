"""The deliberate faults: what a device could do wrong, and the finding that each of them must cause."""
import json
import pathlib
import re
import ssl
import subprocess
import tempfile

from files import certificate
from proxy import Fault, server_context

HEADERS = (b"Date: Sun, 06 Nov 1994 08:49:37 GMT\r\nCache-Control: no-cache,no-store,must-revalidate,max-age=0\r\nContent-Security-Policy: frame-ancestors *;\r\n"
           b"X-Content-Type-Options:nosniff\r\nStrict-Transport-Security: max-age=63072000; includeSubdomains; preload\r\nContent-Type: application/json; charset=utf-8;\r\n")
PASSWD = b"root:x:0:0:root:/root:/bin/sh\n"


def composed(status, reason, body=b""):
    return b"HTTP/1.1 %d %s\r\n%sContent-Length: %d\r\nConnection: close\r\n\r\n%s" % (status, reason, HEADERS, len(body), body)


OK = composed(200, b"OK")
NOTHING = b""
NOT_FOUND = (b"HTTP/1.1 404 Not Found\r\nContent-Security-Policy: frame-ancestors *;\r\nX-Content-Type-Options: nosniff\r\n"
             b"Strict-Transport-Security: max-age=63072000; includeSubdomains; preload\r\nConnection: close\r\n\r\nError 404: Not Found\n")


def at(*paths, method=None, status=None):
    return lambda request: request.path in paths and method in (None, request.method)


def swap(old, new):
    """Damages the reply where the device has these bytes."""
    return lambda request, reply: reply.replace(old, new, 1)


def body(change):
    """Another body, with a Content-Length that fits."""
    def damage(request, reply):
        head, _, content = reply.partition(b"\r\n\r\n")
        content = change(content)
        return re.sub(rb"Content-Length: \d+", b"Content-Length: %d" % len(content), head) + b"\r\n\r\n" + content
    return damage


def members(change):
    """Another JSON body, unformatted."""
    return body(lambda content: json.dumps(change(json.loads(content)), separators=(",", ":"), ensure_ascii=False).encode() if content else content)


def only(status, damage):
    """Damages replies with this status only."""
    return lambda request, reply: damage(request, reply) if reply.startswith(b"HTTP/1.1 %d " % status) else reply


def always(reply):
    return lambda request: reply


def reordered(*names):
    return members(lambda value: {name: value[name] for name in names if name in value})


def with_good_token(request):
    return request.with_token(request.proxy.good)


def lacks_token(*paths):
    return lambda request: request.path in paths and not request.token


def wrong_token(check):
    """Requests whose token is no login's, but which this device would take."""
    return lambda request: bool(request.token) and request.token not in request.proxy.issued and any(check(request.token, issued) for issued in request.proxy.issued)


def also(path, condition):
    return lambda request: request.path == path and condition(request)


def ended(*paths):
    return lambda request: request.path in paths and request.token in request.proxy.ended


def logs_in_as_admin(request):
    text = b'{"username":"admin","password":"admin"}'
    request.body = text
    return re.sub(rb"Content-Length: \d+", b"Content-Length: %d" % len(text), request.head)


def login_of(test):
    def when(request):
        if request.path != "/api/v1/auth/login":
            return False
        try:
            return test(json.loads(request.body))
        except (ValueError, AttributeError, TypeError, KeyError):
            return False
    return when


def rechunked(size, name=b"%x"):
    def damage(request, reply):
        head, _, rest = reply.partition(b"\r\n\r\n")
        content = unchunked(rest)
        pieces = [content[index:index + size] for index in range(0, len(content), size)]
        return head + b"\r\n\r\n" + b"".join(name % len(piece) + b"\r\n" + piece + b"\r\n" for piece in [*pieces, b""])
    return only(200, damage)


def unchunked(rest):
    content = b""
    while rest:
        size, _, rest = rest.partition(b"\r\n")
        content, rest = content + rest[:int(size, 16)], rest[int(size, 16) + 2:]
    return content


def unframed(request, reply):
    head, _, rest = reply.partition(b"\r\n\r\n")
    content = unchunked(rest)
    return head.replace(b"Transfer-Encoding: chunked", b"Content-Length: %d" % len(content)) + b"\r\n\r\n" + content


def all_logins_end(request):
    for token in request.proxy.issued:
        if token != request.token:
            request.proxy.device.exchange(b"POST /logout HTTP/1.1\r\nHost: d\r\nAuthorization: Bearer " + token.encode() + b"\r\nContent-Length: 0\r\n\r\n")
    return request.head


def same_token(request, reply):
    return reply.replace(request.proxy.issued[-1].encode(), request.proxy.issued[0].encode()) if request.proxy.issued else reply


def log_with_tokens(request, reply):
    head = reply.partition(b"\r\n\r\n")[0]
    text = b"req http token " + request.token.encode()
    return head + b"\r\n\r\n%x\r\n%s\r\n0\r\n\r\n" % (len(text), text)


def second_fails(request, reply):
    request.proxy.state["taken"] = request.proxy.state.get("taken", 0) + 1
    return reply if request.proxy.state["taken"] == 1 else composed(500, b"Internal Server Error")


PICTURE_END = b"\xff\xd9\r\n\r\n"
SMALL_PICTURE = b"--w00t\r\nContent-Type: image/jpeg\r\nContent-Length: 4\r\n\r\n\xff\xd8\xff\xd9\r\n\r\n"


# Streams: the damage to a piece; `state` lives as long as the stream.
def once(old, new):
    def damage(request, piece, state):
        if old in piece and not state.get("done"):
            state["done"] = True
            return piece.replace(old, new, 1)
        return piece
    return damage


def every(old, new):
    return lambda request, piece, state: piece.replace(old, new)


def ends_after(count):
    def damage(request, piece, state):
        state["pictures"] = state.get("pictures", 0) + piece.count(b"--w00t\r\n")
        return piece if state["pictures"] <= count else None
    return damage


def no_pictures(request, piece, state):
    """The head, and then nothing."""
    head, found, _ = piece.partition(b"\r\n\r\n")
    if state.setdefault("head", piece) is piece and found:
        return head + found
    return b""


def frames(change):
    """Damages the frames behind a handshake; they come one or more a piece."""
    def damage(request, piece, state):
        if not state.get("open"):
            state["open"] = True
            head, found, rest = piece.partition(b"\r\n\r\n")
            return head + found + (change(rest) if rest else b"")
        return change(piece)
    return damage


def no_pongs(data):
    return re.sub(rb"(?s)\x8a\x08.{8}", b"", data)


def channel_token(request):
    token = request.proxy.device.log_in()
    head = re.sub(rb"(?im)^Sec-WebSocket-Protocol:.*\r\n", b"", request.head)
    return head.replace(b"\r\n", b"\r\nSec-WebSocket-Protocol: " + token.encode() + b"\r\n", 1)


def channel_with(test):
    return lambda request: request.path == "/ws" and bool(request.header("Upgrade")) and test(request)


def protocol(request):
    return request.header("Sec-WebSocket-Protocol")


UPLOADED = {"write": True}
ROUGH = {"write": True, "rough": True}
REFUSING = {"rough": True, "host": "minimal"}
INFO, LOGIN, UNITS = at("/dev_info"), at("/api/v1/auth/login"), at("/getTxRxList")

HEADS = [
    Fault("HTTP/1.0 in the status line", "/dev_info: ", INFO, reply=swap(b"HTTP/1.1", b"HTTP/1.0")),
    Fault("a reason in another case", "/dev_info: ", INFO, reply=swap(b" 200 OK", b" 200 Ok")),
    Fault("a reason in another spelling", "/log: no token is refused", at("/log"), reply=swap(b"Unauthorized", b"Unauthorised")),
    Fault("no Date", "/getprivjson: ", at("/getprivjson"), reply=lambda request, reply: re.sub(rb"Date: .*?\r\n", b"", reply, 1)),
    Fault("a Date without a leading zero", "/getprivjson: ", at("/getprivjson"), reply=lambda request, reply: re.sub(rb"Date: (...), \d\d", rb"Date: \1, 9", reply, 1)),
    Fault("a wrong day of the week", "/getTxRxList: ", UNITS, reply=lambda request, reply: re.sub(rb"Date: (\w)..", rb"Date: Xxx", reply, 1)),
    Fault("a day of the week that is another", "/getTxRxList: ", UNITS, reply=lambda request, reply: re.sub(rb"Date: (...)", lambda found: b"Date: Mon" if found.group(1) != b"Mon" else b"Date: Tue", reply, 1)),
    Fault("a clock in another year", "/dev_info: the clock is right", INFO, reply=lambda request, reply: re.sub(rb"Date: .*?\r\n", b"Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n", reply, 1)),
    Fault("no-store missing", "/getTxRxList: ", UNITS, reply=swap(b"no-cache,no-store", b"no-cache")),
    Fault("no Content-Security-Policy", "/createuser: ", at("/createuser"), reply=swap(b"Content-Security-Policy: frame-ancestors *;\r\n", b"")),
    Fault("a blank before nosniff", "/logout: ", at("/logout"), reply=swap(b"Options:nosniff", b"Options: nosniff")),
    Fault("a digit less in max-age", "/dev_info: ", INFO, reply=swap(b"63072000", b"6307200")),
    Fault("no semicolon behind the character set", "/api/v1/auth/login: ", LOGIN, reply=swap(b"utf-8;\r\n", b"utf-8\r\n")),
    Fault("two headers in another order", "/dev_info: ", INFO, reply=lambda request, reply: re.sub(rb"(X-Content.*?\r\n)(Strict.*?\r\n)", rb"\2\1", reply, 1)),
    Fault("a length that is one too small", "/getprivjson: ", at("/getprivjson"), reply=only(200, swap(b"Length: 2", b"Length: 1"))),
    Fault("Connection: keep-alive", "/getdevicetime: ", at("/getdevicetime"), reply=swap(b"Connection: close", b"Connection: keep-alive")),
    Fault("a header more", "/dev_info: ", INFO, reply=swap(b"Connection: close", b"Server: x\r\nConnection: close")),
    Fault("a line that ends without CR", "/dev_info: ", INFO, reply=swap(b"preload\r\n", b"preload\n")),
    Fault("other origins let in", "/dev_info: other origins", lambda request: bool(request.header("Origin")), reply=swap(b"Connection: close", b"Access-Control-Allow-Origin: *\r\nConnection: close")),
    Fault("a connection that stays open", "/getprivjson: ", also("/getprivjson", lambda request: request.token == request.proxy.issued[-1]), stays_open=True),
    Fault("a refusal with a body", "/upload/priv: no token", at("/upload/priv"), reply=only(401, body(lambda content: b"{}"))),
    Fault("500 where 401 belongs", "/upload/edid: no token is refused", at("/upload/edid"), reply=swap(b"401 Unauthorized", b"500 Internal Server Error")),
    Fault("403 where 401 belongs", "/specifypriv: no token is refused", at("/specifypriv"), reply=swap(b"401 Unauthorized", b"403 Forbidden")),
]

ANSWERS = [
    Fault("members in another order", "/dev_info: the members", INFO, reply=only(200, reordered("security", "model", "timeout", "devicetime"))),
    Fault("a number where a text belongs", "/dev_info: the members", INFO, reply=only(200, body(lambda content: content.replace(b'"43200"', b"43200")))),
    Fault("a time-out that is no number", "/dev_info: the members", INFO, reply=swap(b'"43200"', b'"never"')),
    Fault("blanks between members", "/dev_info: the members", INFO, reply=only(200, body(lambda content: content.replace(b",", b", ")))),
    Fault("an empty member", "/dev_info: the members", INFO, reply=only(200, members(lambda value: value | {"security": ""}))),
    Fault("a member that is not described", "/getdevicetime: the members", at("/getdevicetime"), reply=only(200, members(lambda value: {"serial": "1", **value}))),
    Fault("two routes that differ", "/getdevicetime: the same answer", at("/getdevicetime"), reply=only(200, members(lambda value: value | {"model": "OTHER"}))),
    Fault("POST refused", "/dev_info: POST", at("/dev_info", method="POST"), answer=always(composed(405, b"Method Not Allowed"))),
    Fault("DELETE refused", "/getdevicetime: DELETE", at("/getdevicetime", method="DELETE"), answer=always(composed(405, b"Method Not Allowed"))),
    Fault("an exact route that matches more", "/dev_info: /dev_info/", at("/dev_info/"), request=lambda request: request.head.replace(b"/dev_info/", b"/dev_info")),
    Fault("a prefix route that matches less", "/getTxRxList: paths below", at("/getTxRxList/below"), answer=always(NOT_FOUND)),
    Fault("the list as an array", "/getTxRxList: one member", UNITS, reply=only(200, members(lambda value: {"list": json.loads(value["list"])}))),
    Fault("a list that is no JSON", "/getTxRxList: the text is a JSON array", UNITS, reply=only(200, members(lambda value: {"list": "TX01;TX02"}))),
    Fault("a wrong number of pictures", "/getprivjson: the members", at("/getprivjson"), reply=only(200, swap(b'"picnum":0', b'"picnum":1'))),
    Fault("privileges in another order", "/getprivjson: the members", at("/getprivjson"), reply=only(200, reordered("6000list", "picnum"))),
    Fault("500 where 503 belongs", "/delete_priv: a picture that is not there", at("/delete_priv"), reply=swap(b"503 Service Unavailable", b"500 Internal Server Error"), options=UPLOADED),
]

SESSION = [
    Fault("a code that is a text", "/api/v1/auth/login: the right password", LOGIN, reply=only(200, body(lambda content: content.replace(b'"code":0', b'"code":"0"')))),
    Fault("a login in another order", "/api/v1/auth/login: the right password", LOGIN, reply=only(200, reordered("code", "token", "firstlogin", "lockTime"))),
    Fault("no firstlogin", "/api/v1/auth/login: the right password", LOGIN, reply=only(200, reordered("token", "code", "lockTime"))),
    Fault("a refusal with a text", "/api/v1/auth/login: an unknown user", LOGIN, reply=only(200, members(lambda value: value | {"text": "no"} if value["code"] == 1 else value))),
    Fault("a lock without its time", "/api/v1/auth/login: an unknown user", LOGIN, reply=only(200, members(lambda value: {"code": 2} if value["code"] == 1 else value))),
    Fault("a wrong login answered 401", "/api/v1/auth/login: an unknown user", LOGIN, reply=lambda request, reply: composed(401, b"Unauthorized") if b'"code":1' in reply else reply),
    Fault("a wrong password that works", "/api/v1/auth/login: a wrong password is refused", login_of(lambda value: value["password"] == "adminx"), request=logs_in_as_admin),
    Fault("an unknown user who gets in", "/api/v1/auth/login: an unknown user is refused", login_of(lambda value: value["username"] == "sdkapi-check-nobody"), request=logs_in_as_admin),
    Fault("no answer to what is no JSON", "/api/v1/auth/login: a body that is not JSON", lambda request: request.path == "/api/v1/auth/login" and request.body == b"{", answer=always(NOTHING)),
    Fault("an error for a long body", "/api/v1/auth/login: a body beyond 511 bytes", lambda request: request.path == "/api/v1/auth/login" and len(request.body) > 511, answer=always(composed(400, b"Bad Request"))),
    Fault("the same token twice", "/api/v1/auth/login: each login has a token of its own", LOGIN, reply=same_token),
    Fault("a logout with a number", "/logout: ends the login", at("/logout"), reply=only(200, body(lambda content: b'{"code":0}'))),
    Fault("a second logout that succeeds", "/logout: a second logout is refused", ended("/logout"), answer=always(composed(200, b"OK", b'{"code":"0"}'))),
    Fault("an ended token that still works", "/logout: the ended login's token is refused", ended("/getTxRxList"), request=with_good_token),
    Fault("an ended token that still uploads", "/upload/scene: an ended login's token", ended("/upload/scene"), request=with_good_token),
    Fault("a logout that ends all logins", "/logout: other logins go on", at("/logout"), request=all_logins_end),
    Fault("a switch that says off", "/iplogin: tells whether", at("/iplogin"), reply=swap(b'{"result":"on"}', b'{"result":"no"}')),
    Fault("a switch with a blank", "/iplogin: tells whether", at("/iplogin"), reply=body(lambda content: content.replace(b":", b": "))),
]

GATES = [
    Fault("device information for everybody", "/dev_info: no token is refused", lacks_token("/dev_info"), request=with_good_token),
    Fault("the log for everybody", "/log: no token is refused", lacks_token("/log"), request=with_good_token),
    Fault("uploads from everybody", "/upload/logo: no token is refused", lacks_token("/upload/logo"), request=with_good_token),
    Fault("firmware from everybody", "/api/v1/fw_upload: no token is refused", lacks_token("/api/v1/fw_upload"), request=with_good_token),
    Fault("users made by everybody", "/createuser: no token is refused", lacks_token("/createuser"), request=with_good_token),
    Fault("any token is a login", "/download/edid: an unknown token", lambda request: request.path == "/download/edid" and request.token == "sdkapi-check", request=with_good_token),
    Fault("a part of a token is enough", "/api/v1/log: a token cut by one", also("/api/v1/log", wrong_token(lambda token, issued: issued.startswith(token))), request=with_good_token),
    Fault("more than a token is a token", "/upload/bg: a token with one more", also("/upload/bg", wrong_token(lambda token, issued: token.startswith(issued))), request=with_good_token),
    Fault("tokens in any case", "/getprivjson: a token in another case", also("/getprivjson", wrong_token(lambda token, issued: token.lower() == issued.lower())), request=with_good_token),
    Fault("the settings for an empty token", "/download/setting: an empty token", lambda request: request.path == "/download/setting" and request.header("Authorization") == "Bearer ", request=with_good_token),
    Fault("the word before the token compared", "Authorization: the word", lambda request: (request.header("Authorization") or "").startswith("Xxxxxx "), answer=always(composed(401, b"Unauthorized"))),
    Fault("six characters skipped, too", "Authorization: seven characters", lambda request: (request.header("Authorization") or "").startswith("Token "), request=with_good_token),
    Fault("no answer to a long token", "Authorization: a token of 2000", lambda request: len(request.token) > 1500, answer=always(NOTHING)),
    Fault("an own route for everybody", "/sim/units: no token is refused", lacks_token("/sim/units"), request=with_good_token),
]

LOGO, CUSTOM = at("/download/logo"), at("/download/custom")
DOWNLOADS = [
    Fault("a download with a length", "/download/custom: head and chunks", CUSTOM, reply=only(200, unframed)),
    Fault("chunk sizes in capitals", "/download/custom: head and chunks", CUSTOM, reply=rechunked(1500, b"%X")),
    Fault("chunks of 1400 bytes", "/download/logo: head and chunks", LOGO, reply=rechunked(1400)),
    Fault("one large chunk", "/download/logo: head and chunks", LOGO, reply=rechunked(1 << 20)),
    Fault("no last chunk", "/log: head and chunks", at("/log"), reply=lambda request, reply: reply.removesuffix(b"0\r\n\r\n")),
    Fault("a chunk that is cut", "/log: head and chunks", at("/log"), reply=only(200, lambda request, reply: reply[:-20])),
    Fault("bytes behind the last chunk", "/download/logo: head and chunks", LOGO, reply=lambda request, reply: reply + b"\r\n"),
    Fault("a name without quotes", "/api/v1/log: head and chunks", at("/api/v1/log"), reply=swap(b'"device.log"', b"device.log")),
    Fault("a blank before the name", "/log: head and chunks", at("/log"), reply=swap(b"attachment;", b"attachment; ")),
    Fault("another type", "/download/logo: head and chunks", LOGO, reply=swap(b"application/octet-stream", b"image/jpeg")),
    Fault("a header more in a download", "/download/custom: head and chunks", CUSTOM, reply=swap(b"Transfer-Encoding", b"Connection: close\r\nTransfer-Encoding")),
    Fault("an old and a new path that differ", "/api/v1/log: the same file", at("/api/v1/log"), reply=swap(b"device.log", b"other.log")),
    Fault("the head alone", "/download/custom: head and chunks", CUSTOM, reply=lambda request, reply: reply.partition(b"\r\n\r\n")[0] + b"\r\n\r\n" if b" 200 " in reply[:20] else reply),
    Fault("a logo that needs a login", "/download/logo: ", LOGO, answer=always(composed(401, b"Unauthorized"))),
    Fault("500 where the settings give 404", "/download/setting: a refusal", also("/download/setting", lambda request: request.token in request.proxy.issued), answer=always(composed(500, b"Internal Server Error"))),
    Fault("tokens in the log", "/log: the log does not hold tokens", at("/log"), reply=only(200, log_with_tokens)),
    Fault("an own download in small chunks", "/sim/picture/logo: head and chunks", at("/sim/picture/logo"), reply=rechunked(20), options=UPLOADED),
    Fault("a byte that changed on its way", "/download/scene: the file that", at("/download/scene"), reply=swap(b"check", b"chick"), options=UPLOADED),
]

FIRMWARE, HTTPS = at("/api/v1/fw_upload"), at("/api/v1/security/https_setting")
UPLOADS = [
    Fault("a blank in the refusal", "/api/v1/fw_upload: a form that cannot", FIRMWARE, reply=only(406, body(lambda content: content.replace(b":", b": ")))),
    Fault("another reason for 406", "/api/v1/fw_upload: a form that cannot", FIRMWARE, reply=swap(b"406 Not Acceptable", b"406 Invalid File")),
    Fault("500 where 406 belongs", "/api/v1/security/https_setting: a form that cannot", HTTPS, reply=only(406, lambda request, reply: composed(500, b"Internal Server Error"))),
    Fault("406 where 500 belongs", "/upload/security: a form that cannot", at("/upload/security"), reply=only(500, lambda request, reply: composed(406, b"Not Acceptable", b'{"result":"Invalid File"}'))),
    Fault("a broken form that is taken", "/upload/bg: a form that cannot", at("/upload/bg"), reply=only(500, lambda request, reply: OK)),
    Fault("a failure with a body", "/upload/scene: a form that cannot", at("/upload/scene"), reply=only(500, body(lambda content: b"{}"))),
    Fault("no answer to a broken form", "/upload/setting: a form that cannot", at("/upload/setting"), reply=only(500, lambda request, reply: NOTHING)),
    Fault("201 for a file", "/upload/xyte: a good file", at("/upload/xyte"), reply=swap(b"200 OK", b"201 Created"), options=UPLOADED),
    Fault("a success with a body", "/upload/logo: a good file", at("/upload/logo"), reply=only(200, body(lambda content: b"{}")), options=UPLOADED),
    Fault("a good file refused", "/upload/scene: a good file is taken", at("/upload/scene"), reply=only(200, lambda request, reply: composed(500, b"Internal Server Error")), options=UPLOADED),
    Fault("a bad file taken", "/upload/edid: a file of another kind", at("/upload/edid"), reply=only(500, lambda request, reply: OK), options=UPLOADED),
    Fault("a bad certificate taken", "/api/v1/security/https_setting: a file of another kind", also("/api/v1/security/https_setting", lambda request: b"boundary" in request.head and request.token), answer=always(OK), options=UPLOADED),
    Fault("a file that cannot be sent twice", "/upload/logo: a file in small pieces", at("/upload/logo"), reply=only(200, second_fails), options=UPLOADED),
    Fault("a file that is not kept", "/download/edid: the file that", at("/download/edid"), reply=only(200, lambda request, reply: reply.replace(b"\xff\xff\xff", b"\xff\xfe\xff", 1)), options=UPLOADED),
    Fault("an own upload with a body", "/sim/upload: an upload is answered", at("/sim/upload"), reply=only(200, body(lambda content: b"{}")), options=UPLOADED),
]

CODE, LINES = b'{"code":0}', b'{\n\t"code":\t0\n}'
USERS = [
    Fault("a new user's code with line breaks", "/createuser: creates a user", at("/createuser"), reply=only(200, body(lambda content: LINES)), options=UPLOADED),
    Fault("a changed password's code without them", "/change/password: the answer", at("/change/password"), reply=only(200, body(lambda content: CODE)), options=UPLOADED),
    Fault("blanks instead of tabs", "/change/usrorpasswd: the answer", at("/change/usrorpasswd"), reply=only(200, body(lambda content: content.replace(b"\t", b"  "))), options=UPLOADED),
    Fault("a user who is not made", "/createuser: the new user can log in", also("/createuser", lambda request: request.token in request.proxy.issued), answer=lambda request: fresh(CODE), options=UPLOADED),
    Fault("a user who stays", "/deleteuser: a deleted user cannot", also("/deleteuser", lambda request: request.token in request.proxy.issued), answer=lambda request: fresh(CODE), options=UPLOADED),
    Fault("a password that stays", "/change/password: the new password works", also("/change/password", lambda request: request.token in request.proxy.issued), answer=lambda request: fresh(LINES), options=UPLOADED),
    Fault("a user made twice", "/createuser: an existing user", at("/createuser"), reply=swap(b'"code":3', b'"code":0'), options=UPLOADED),
    Fault("a code that is no number", "/deleteuser: deletes a user", at("/deleteuser"), reply=only(200, body(lambda content: content.replace(b'"code":0', b'"code":"0"'))), options=UPLOADED),
]


def fresh(content):
    """A composed reply with the device's own clock left out of account."""
    return composed(200, b"OK", content)


STREAM = at("/stream")
PREVIEWS = [
    Fault("a boundary parameter without dashes", "/stream: the head", STREAM, stream=once(b"boundary=--w00t", b"boundary=w00t")),
    Fault("no Expires", "/stream: the head", STREAM, stream=once(b"Expires: Thu, 01 Dec 1994 16:00:00 GMT\r\n", b"")),
    Fault("a preview that may be kept", "/preview/TX01: the head", at("/preview/TX01"), stream=once(b"Cache-Control: no-cache", b"Cache-Control: max-age=1")),
    Fault("a boundary with more dashes", "/stream: each picture framed", STREAM, stream=every(b"--w00t\r\nContent-Type", b"----w00t\r\nContent-Type")),
    Fault("two bytes behind a picture", "/stream: each picture framed", STREAM, stream=every(b"\xff\xd9\r\n\r\n", b"\xff\xd9\r\n")),
    Fault("a picture's type misspelled", "/stream: each picture framed", STREAM, stream=every(b"image/jpeg", b"image/jpg")),
    Fault("a picture's length that is one more", "/stream: each picture framed", STREAM, stream=lambda request, piece, state: re.sub(rb"Content-Length: (\d+)", lambda found: b"Content-Length: %d" % (int(found.group(1)) + 1), piece)),
    Fault("pictures that are none", "/stream: each picture is a whole JPEG", STREAM, stream=every(b"\r\n\r\n\xff\xd8", b"\r\n\r\n\x89P")),
    Fault("pictures without their end", "/preview/TX01: each picture is a whole JPEG", at("/preview/TX01"), stream=every(b"\xff\xd9\r\n\r\n", b"\xff\xd8\r\n\r\n")),
    Fault("a stream that ends", "/stream: the stream goes on", STREAM, stream=ends_after(3)),
    Fault("no pictures", "/stream: pictures come", STREAM, stream=no_pictures),
    Fault("pictures without a pace", "/stream: paced by the device", STREAM, stream=every(PICTURE_END, PICTURE_END + SMALL_PICTURE * 200)),
    Fault("one client at a time", "/stream: two clients", lambda request: request.path == "/stream" and len([1 for other, its_client, _ in request.proxy.channels if other.path == "/stream" and its_client.fileno() >= 0]) > 0, answer=always(NOTHING)),
    Fault("a picture of units that are not there", "/preview/NAME: a unit that is not there", at("/preview/sdkapi-check-nobody"), request=lambda request: request.head.replace(b"/preview/sdkapi-check-nobody", b"/stream")),
]

CHANNEL = channel_with(lambda request: True)
EVENTS = [
    Fault("no token in the handshake's answer", "/ws: the handshake", CHANNEL, stream=lambda request, piece, state: re.sub(rb"Sec-WebSocket-Protocol: .*?\r\n", b"", piece)),
    Fault("a wrong accept", "/ws: the handshake", CHANNEL, stream=lambda request, piece, state: re.sub(rb"Sec-WebSocket-Accept: .", b"Sec-WebSocket-Accept: /", piece) if b"Accept: /" not in piece else piece.replace(b"Accept: /", b"Accept: x")),
    Fault("no Upgrade", "/ws: the handshake", CHANNEL, stream=once(b"Upgrade: websocket\r\n", b"")),
    Fault("a channel for an unknown token", "/ws: an unknown token", channel_with(lambda request: protocol(request) == "sdkapi-check"), request=channel_token),
    Fault("a channel without a token", "/ws: no Sec-WebSocket-Protocol", channel_with(lambda request: protocol(request) is None), request=channel_token),
    Fault("a channel for an ended login", "/ws: an ended login's token", channel_with(lambda request: protocol(request) in request.proxy.ended), request=channel_token),
    Fault("a channel for a part of a token", "/ws: a token cut by one", channel_with(lambda request: any(issued[:-1] == protocol(request) for issued in request.proxy.issued)), request=channel_token),
    Fault("a ping that is not answered", "/ws: a ping is answered", CHANNEL, stream=frames(no_pongs)),
    Fault("a pong with another payload", "/ws: a ping is answered", CHANNEL, stream=frames(lambda data: re.sub(rb"(?s)\x8a\x08.{8}", b"\x8a\x08????????", data))),
    Fault("a binary frame that ends it", "/ws: a binary frame", CHANNEL, ends_at_binary=True),
    Fault("events in parts", "/ws: an event is one whole", CHANNEL, stream=frames(lambda data: data.replace(b"\x81", b"\x01", 1) if data[:1] == b"\x81" else data)),
    Fault("events that are no UTF-8", "/ws: an event is one whole", CHANNEL, stream=frames(lambda data: data.replace(b'"hello"', b'"hell\xff"'))),
    Fault("events that are no JSON", "/ws: an event is a JSON object", CHANNEL, stream=frames(lambda data: data.replace(b'{"model"', b'["model"').replace(b'{"type"', b'["type"').replace(b'{"status"', b'["status"'))),
    Fault("a close that is not followed", "/ws: a close ends the connection", CHANNEL, stays_open=True),
    Fault("a login that outlives its channel", "/ws: a close ends the login", lambda request: request.path == "/dev_info" and bool(request.token) and any(protocol(other) == request.token for other, *_ in request.proxy.channels), request=with_good_token),
    Fault("a channel that ends the others", "/ws: the first goes on", CHANNEL, ends_others=True),
    Fault("no channel at all", "events: is offered", channel_with(lambda request: True), answer=always(NOTHING), options={"require": ("events",)}),
]

SERVER = [
    Fault("no security headers in a 404", "/NOWHERE: an unknown path", lambda request: request.path.startswith("/sdkapi-check"), reply=lambda request, reply: re.sub(rb"Content-Security-Policy: .*\r\n", b"", reply)),
    Fault("an unknown path that is found", "/NOWHERE: an unknown path", lambda request: request.path.startswith("/sdkapi-check"), reply=swap(b"404 Not Found", b"200 OK")),
    Fault("an exact route that is a prefix", "/logx: exact routes", at("/logx"), request=lambda request: request.head.replace(b"/logx", b"/log")),
    Fault("files outside of the root", "nothing outside of the document root", lambda request: "%2e%2e" in request.path, answer=always(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + PASSWD)),
    Fault("a list of files", "/: no list of files", at("/"), answer=always(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<title>Index of /</title>")),
    Fault("the key for everybody", "/tls/server.pem: the device's own files", at("/tls/server.pem"), answer=always(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n-----BEGIN PRIVATE KEY-----")),
    Fault("HTTP/1.0 unanswered", "/dev_info: HTTP/1.0", lambda request: b"HTTP/1.0" in request.head, answer=always(NOTHING)),
    Fault("a length that is wrong in an own route", "/sim/units: GET is answered", at("/sim/units"), reply=only(200, lambda request, reply: re.sub(rb"Content-Length: \d+", b"Content-Length: 1", reply))),
    Fault("a route that is gone", "/download/custom: is offered", CUSTOM, answer=lambda request: NOT_FOUND if request.token in request.proxy.issued else None, options={"require": ("/download/custom",)}),
]

BAD_INPUT = [
    Fault("any version answered", "server: an unknown version", lambda request: b"HTTP/9.9" in request.head, answer=always(OK), options=ROUGH),
    Fault("an unknown method answered", "server: an unknown method", lambda request: request.method == "BREW", answer=always(OK), options=ROUGH),
    Fault("two lengths of one body", "server: a length and chunks", lambda request: b"chunked" in request.head, answer=always(OK), options=ROUGH),
    Fault("a negative length answered", "server: a negative length", lambda request: b"Length: -5" in request.head, answer=always(OK), options=ROUGH),
    Fault("no answer to a large body", "/api/v1/auth/login: a body of 100,000 bytes", lambda request: request.path == "/api/v1/auth/login" and request.header("Content-Length") == "100002", answer=always(NOTHING), options=ROUGH),
    Fault("no answer to a long method", "/download/setting: a method of 3000 bytes", lambda request: len(request.target) > 3000 and request.path == "/download/setting", answer=always(NOTHING), options=ROUGH),
    Fault("no answer to a long unit", "/preview: a unit's name", lambda request: len(request.path) > 3000 and request.path.startswith("/preview/"), answer=always(NOTHING), options=ROUGH),
    Fault("idle clients that hold it up", "an answer after 60 clients that say nothing", lambda request: False, options=ROUGH | {"limit": 20}),
    # On a host that refuses a login beyond its room; the simulated device ends another one of the same user.
    Fault("no answer to a login beyond the room", "/api/v1/auth/login: a login beyond the room", LOGIN, reply=only(500, lambda request, reply: NOTHING), options=REFUSING),
    Fault("a logout that makes no room", "/api/v1/auth/login: a logout makes room", also("/logout", lambda request: len(request.proxy.issued) > 12), answer=always(composed(200, b"OK", b'{"code":"0"}')), options=REFUSING),
]


# TLS: the proxy is the device's end of the connection.
def made_certificate(begin, end):
    """A certificate of any time."""
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out", "asked.pem", "-subj", "/CN=device"], cwd=folder, check=True, capture_output=True)
        (pathlib.Path(folder) / "index.txt").touch()
        (pathlib.Path(folder) / "ca.cnf").write_text("[ca]\ndefault_ca=c\n[c]\ndatabase=index.txt\nnew_certs_dir=.\nrand_serial=yes\ndefault_md=sha256\npolicy=p\n[p]\ncommonName=supplied\n")
        subprocess.run(["openssl", "ca", "-batch", "-selfsign", "-notext", "-config", "ca.cnf", "-keyfile", "key.pem", "-in", "asked.pem", "-out", "cert.pem", "-startdate", begin, "-enddate", end],
                       cwd=folder, check=True, capture_output=True)
        return b"".join((pathlib.Path(folder) / name).read_bytes() for name in ("cert.pem", "key.pem"))


def sound_certificate():
    return made_certificate("20200101000000Z", "20990101000000Z")


V = ssl.TLSVersion


def sound_tls(folder):
    return server_context(folder, sound_certificate())


def tls(name, finds, **context):
    def make(folder):
        return server_context(folder, context.pop("certificate", sound_certificate)(), **context)
    return Fault(name, finds, lambda request: False, options={"tls": make})


TLS = [
    tls("TLS 1.0 offered", "TLSv1: is refused", versions=(V.TLSv1, V.TLSv1_3)),
    tls("TLS 1.1 offered", "TLSv1.1: is refused", versions=(V.TLSv1_1, V.TLSv1_3)),
    tls("no TLS 1.2", "TLSv1.2: is offered", versions=(V.TLSv1_3, V.TLSv1_3)),
    tls("a cipher without a certificate", "aNULL: is refused", ciphers="ALL:COMPLEMENTOFALL:@SECLEVEL=0"),
    tls("a cipher without encryption", "NULL: is refused", ciphers="eNULL:@SECLEVEL=0:AES128-GCM-SHA256"),
    tls("a certificate that ends tomorrow", "certificate: is valid for a month more", certificate=certificate),
    tls("a certificate that has ended", "certificate: is valid now", certificate=lambda: made_certificate("20200101000000Z", "20200201000000Z")),
    Fault("plain HTTP on the TLS port", "port: plain HTTP", lambda request: request.head == b"plain", answer=always(OK), options={"tls": sound_tls}),
]


ALL = [*HEADS, *ANSWERS, *SESSION, *GATES, *DOWNLOADS, *UPLOADS, *USERS, *PREVIEWS, *EVENTS, *SERVER, *BAD_INPUT, *TLS]
