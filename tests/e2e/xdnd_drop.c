/*
 * xdnd_drop: drops one file on an X11 window the way a file manager does, acting as the drag source
 * of the XDND protocol (version 5), so that the end-to-end tests can hand files to the program
 * through the X server only.
 *
 *   xdnd_drop WINDOW-ID FILE [X Y]
 *
 * WINDOW-ID is the target's X window (decimal or 0x hex), FILE an absolute path, X Y the drop point
 * in the window's coordinates (default: its centre). Exits 0 once the target reports that it took
 * the drop; otherwise prints why and exits 1.
 *
 * The exchange: own the XdndSelection, XdndEnter with the one type text/uri-list, XdndPosition,
 * wait for XdndStatus to accept, XdndDrop, answer the target's SelectionRequest with
 * "file:///path\r\n", wait for XdndFinished.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

enum { kProtocolVersion = 5, kReplyTimeoutMs = 10000 };

typedef struct {
    Atom aware, selection, enter, position, status, drop, finished, leave, actionCopy, uriList;
} XdndAtoms;

static void InternAtoms(Display* display, XdndAtoms* atoms)
{
    atoms->aware = XInternAtom(display, "XdndAware", False);
    atoms->selection = XInternAtom(display, "XdndSelection", False);
    atoms->enter = XInternAtom(display, "XdndEnter", False);
    atoms->position = XInternAtom(display, "XdndPosition", False);
    atoms->status = XInternAtom(display, "XdndStatus", False);
    atoms->drop = XInternAtom(display, "XdndDrop", False);
    atoms->finished = XInternAtom(display, "XdndFinished", False);
    atoms->leave = XInternAtom(display, "XdndLeave", False);
    atoms->actionCopy = XInternAtom(display, "XdndActionCopy", False);
    atoms->uriList = XInternAtom(display, "text/uri-list", False);
}

static long MillisecondsNow(void)
{
    struct timeval now;
    gettimeofday(&now, NULL);
    return now.tv_sec * 1000L + now.tv_usec / 1000L;
}

/* Waits for the next event, giving up at the deadline (returns 0 then). */
static int NextEvent(Display* display, long deadline, XEvent* event)
{
    while (!XPending(display)) {
        const long left = deadline - MillisecondsNow();
        if (left <= 0)
            return 0;
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        if (poll(&connection, 1, (int)left) < 0 && errno != EINTR)
            return 0;
    }
    XNextEvent(display, event);
    return 1;
}

/* The highest XDND version the window accepts, or 0 when it takes no drops. */
static int TargetVersion(Display* display, Window target, const XdndAtoms* atoms)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = NULL;
    int version = 0;
    if (XGetWindowProperty(display, target, atoms->aware, 0, 1, False, XA_ATOM, &type, &format, &count,
                           &remaining, &data) == Success &&
        type == XA_ATOM && format == 32 && count == 1)
        version = (int)*(const unsigned long*)data;
    if (data)
        XFree(data);
    return version;
}

/* A server timestamp: the selection and the drop must carry a real time, not CurrentTime. */
static Time ServerTime(Display* display, Window source)
{
    static const unsigned char nothing = 0;
    XEvent event;
    XChangeProperty(display, source, XA_WM_NAME, XA_STRING, 8, PropModeAppend, &nothing, 0);
    const long deadline = MillisecondsNow() + kReplyTimeoutMs;
    while (NextEvent(display, deadline, &event)) {
        if (event.type == PropertyNotify && event.xproperty.window == source)
            return event.xproperty.time;
    }
    return CurrentTime;
}

static void SendMessage(Display* display, Window target, Atom type, const long data[5])
{
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        event.xclient.data.l[i] = data[i];
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

/* "file://" and the path with every byte outside the unreserved set percent-encoded, then CRLF. */
static char* FileUriLine(const char* path)
{
    static const char kUnreserved[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~/";
    char* line = malloc(strlen("file://") + 3 * strlen(path) + 3);
    char* out = line + sprintf(line, "file://");
    for (const unsigned char* in = (const unsigned char*)path; *in; ++in) {
        if (strchr(kUnreserved, *in))
            *out++ = (char)*in;
        else
            out += sprintf(out, "%%%02X", *in);
    }
    strcpy(out, "\r\n");
    return line;
}

static void AnswerSelectionRequest(Display* display, const XSelectionRequestEvent* request, const XdndAtoms* atoms,
                                   const char* uriLine)
{
    XEvent reply;
    memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request->requestor;
    reply.xselection.selection = request->selection;
    reply.xselection.target = request->target;
    reply.xselection.time = request->time;
    reply.xselection.property = None;
    if (request->target == atoms->uriList && request->property != None) {
        XChangeProperty(display, request->requestor, request->property, atoms->uriList, 8, PropModeReplace,
                        (const unsigned char*)uriLine, (int)strlen(uriLine));
        reply.xselection.property = request->property;
    }
    XSendEvent(display, request->requestor, False, NoEventMask, &reply);
    XFlush(display);
}

static int Fail(Display* display, const char* message)
{
    fprintf(stderr, "xdnd_drop: %s\n", message);
    XCloseDisplay(display);
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5) {
        fprintf(stderr, "usage: %s WINDOW-ID FILE [X Y]\n", argv[0]);
        return 2;
    }
    const Window target = (Window)strtoul(argv[1], NULL, 0);
    const char* path = argv[2];

    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xdnd_drop: cannot open display\n");
        return 1;
    }
    XdndAtoms atoms;
    InternAtoms(display, &atoms);

    const int targetVersion = TargetVersion(display, target, &atoms);
    if (targetVersion == 0)
        return Fail(display, "the target window is not XdndAware");
    const long version = targetVersion < kProtocolVersion ? targetVersion : kProtocolVersion;

    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, target, &attributes))
        return Fail(display, "cannot read the target window's attributes");
    const int windowX = argc == 5 ? atoi(argv[3]) : attributes.width / 2;
    const int windowY = argc == 5 ? atoi(argv[4]) : attributes.height / 2;
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), windowX, windowY, &rootX, &rootY, &child);

    /* A target that ends during the exchange (a crash in its drop handler) is reported at once. */
    XSelectInput(display, target, StructureNotifyMask);

    XSetWindowAttributes sourceAttributes;
    sourceAttributes.event_mask = PropertyChangeMask;
    const Window source = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent,
                                        InputOnly, CopyFromParent, CWEventMask, &sourceAttributes);
    const Time time = ServerTime(display, source);
    XSetSelectionOwner(display, atoms.selection, source, time);
    if (XGetSelectionOwner(display, atoms.selection) != source)
        return Fail(display, "could not own XdndSelection");

    char* uriLine = FileUriLine(path);
    const long enter[5] = {(long)source, version << 24, (long)atoms.uriList, None, None};
    SendMessage(display, target, atoms.enter, enter);
    const long position[5] = {(long)source, 0, ((long)rootX << 16) | (rootY & 0xFFFF), (long)time,
                              (long)atoms.actionCopy};
    SendMessage(display, target, atoms.position, position);

    enum { kAwaitingStatus, kAwaitingFinished } stage = kAwaitingStatus;
    const long deadline = MillisecondsNow() + kReplyTimeoutMs;
    XEvent event;
    while (NextEvent(display, deadline, &event)) {
        if (event.type == DestroyNotify && event.xdestroywindow.window == target) {
            free(uriLine);
            return Fail(display, "the target window was destroyed during the drop");
        } else if (event.type == SelectionRequest) {
            AnswerSelectionRequest(display, &event.xselectionrequest, &atoms, uriLine);
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.status &&
                   stage == kAwaitingStatus) {
            if (!(event.xclient.data.l[1] & 1)) {
                const long leave[5] = {(long)source, 0, 0, 0, 0};
                SendMessage(display, target, atoms.leave, leave);
                free(uriLine);
                return Fail(display, "the target refused the drop (XdndStatus without accept)");
            }
            const long drop[5] = {(long)source, 0, (long)time, 0, 0};
            SendMessage(display, target, atoms.drop, drop);
            stage = kAwaitingFinished;
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished) {
            free(uriLine);
            /* Version 5 says bit 0 tells whether the target took the data; GLFW 3.3 sends the
             * number of bytes it read there instead, so any non-zero value is success. */
            if (version >= 5 && event.xclient.data.l[1] == 0)
                return Fail(display, "the target did not accept the dropped data (XdndFinished without success)");
            XCloseDisplay(display);
            return 0;
        }
    }
    free(uriLine);
    return Fail(display, stage == kAwaitingStatus ? "no XdndStatus from the target in time"
                                                  : "no XdndFinished from the target in time");
}
