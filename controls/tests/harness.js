// Put before each control test script by script-test.sh: counts checks,
// and finish() prints the summary line and quits with the failure count.
// Scripts are ASCII only (other text as \uXXXX): cscript reads them in the
// ANSI code page.
var passed = 0, failed = 0;

function say(text) { WScript.Echo(text); }

// Non-ASCII as \uXXXX: the console's code page may not show it.
function show(value) {
    return String(value).replace(/[^\x20-\x7e]/g, function (c) {
        return "\\u" + ("000" + c.charCodeAt(0).toString(16)).slice(-4);
    });
}

function check(label, actual, expected) {
    if (actual === expected) {
        passed++;
    } else {
        failed++;
        say("FAIL " + label + ": got [" + show(actual) + "] (" + typeof actual + "), expected [" + show(expected) + "]");
    }
}

function hex(number) { return "0x" + (number >>> 0).toString(16).toUpperCase(); }

// A group of checks; an exception fails the group and the run goes on.
function test(name, body) {
    try {
        body();
    } catch (e) {
        failed++;
        say("FAIL " + name + ": exception " + hex(e.number) + " " + show(e.message));
    }
}

// The error number of what body throws, or 0.
function thrown(body) {
    try {
        body();
    } catch (e) {
        return e.number >>> 0;
    }
    return 0;
}

function repeat(text, n) {
    var out = "";
    for (var i = 0; i < n; i++) out += text;
    return out;
}

function finish() {
    say(passed + " passed, " + failed + " failed");
    WScript.Quit(failed);
}
