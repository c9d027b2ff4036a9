/* An SMTP server for the benchmarks that is never what a benchmark measures:
 * it takes every mail and throws it away, reads in pieces of 1 MiB, answers
 * with TCP_NODELAY, and answers every command it holds at once (PIPELINING).
 * It serves one client at a time on 127.0.0.1.
 *
 *   smtp_sink [--cert PEM --key PEM] [--delay MS]
 *
 * With a certificate it offers STARTTLS. --delay holds every batch of replies
 * for MS milliseconds before it goes out, a server that far away. The first
 * line on standard output is the port; then one line per session when it ends:
 *
 *   session mails=1 bytes=102600000 turns=7 seconds=0.061 cpu=0.012 data-mb/s=1900.2
 *
 * "turns" counts the times the sink answered and then had to wait for the
 * client: the round trips the client waited for (the greeting included).
 * "cpu" is the sink's own CPU time in the session: far below "seconds", the
 * sink waited for the client, not the other way round. "data-mb/s" is the
 * rate at which the mails' data came in.
 * It runs until it is killed. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { kRead = 1 << 20, kLine = 4096 };

typedef struct {
    int fd;
    SSL* ssl;
    char* in;
    size_t have;  /* bytes in `in` */
    char out[64 * 1024];
    size_t pending; /* reply bytes not sent yet */
    unsigned long long mails, bytes, turns;
    double dataSeconds;
    int delayMs;
} Client;

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static double CpuSeconds(void) {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

static ssize_t Read(Client* c, char* data, size_t size) {
    if (c->ssl) {
        int n = SSL_read(c->ssl, data, (int)size);
        return n > 0 ? n : -1;
    }
    ssize_t n;
    do n = recv(c->fd, data, size, 0);
    while (n < 0 && errno == EINTR);
    return n > 0 ? n : -1;
}

static int Write(Client* c, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = c->ssl ? SSL_write(c->ssl, data, (int)size) : send(c->fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) {
            if (!c->ssl && n < 0 && errno == EINTR) continue;
            return -1;
        }
        data += n;
        size -= (size_t)n;
    }
    return 0;
}

static void Reply(Client* c, const char* text) {
    size_t n = strlen(text);
    if (c->pending + n > sizeof c->out) return; /* a client that floods commands gets fewer replies */
    memcpy(c->out + c->pending, text, n);
    c->pending += n;
}

/* Sends what is held; one turn ends. */
static int Flush(Client* c) {
    if (c->pending == 0) return 0;
    if (c->delayMs > 0) {
        struct timespec d = {c->delayMs / 1000, (long)(c->delayMs % 1000) * 1000000L};
        nanosleep(&d, NULL);
    }
    int r = Write(c, c->out, c->pending);
    c->pending = 0;
    ++c->turns;
    return r;
}

/* Reads more into the buffer; before it waits, the held replies go out. */
static int Fill(Client* c) {
    if (Flush(c) != 0) return -1;
    if (c->have == kRead) return -1; /* a line longer than the buffer */
    ssize_t n = Read(c, c->in + c->have, kRead - c->have);
    if (n <= 0) return -1;
    c->have += (size_t)n;
    return 0;
}

static void Consume(Client* c, size_t n) {
    memmove(c->in, c->in + n, c->have - n);
    c->have -= n;
}

/* The next command line without its CRLF into `line`; -1 at the end. */
static int NextLine(Client* c, char* line) {
    for (;;) {
        char* lf = memchr(c->in, '\n', c->have);
        if (lf) {
            size_t n = (size_t)(lf - c->in) + 1, keep = n - 1;
            if (keep > 0 && c->in[keep - 1] == '\r') --keep;
            if (keep >= kLine) keep = kLine - 1;
            memcpy(line, c->in, keep);
            line[keep] = 0;
            Consume(c, n);
            return 0;
        }
        if (Fill(c) != 0) return -1;
    }
}

/* The mail after 354, up to and with the final dot: counted, not kept. The
 * search looks at the bytes that arrived and the four before them. */
static int TakeData(Client* c) {
    double started = Now();
    unsigned long long bytes = 0;
    size_t from = 0;
    for (;;) {
        if (c->have >= 3 && memcmp(c->in, ".\r\n", 3) == 0 && bytes == 0 && from == 0) {
            Consume(c, 3);
            break;
        }
        char* end = c->have > from ? memmem(c->in + from, c->have - from, "\r\n.\r\n", 5) : NULL;
        if (end) {
            size_t n = (size_t)(end - c->in) + 5;
            bytes += n - 3;
            Consume(c, n);
            break;
        }
        /* Keep the last four bytes: the end may straddle two reads. */
        if (c->have > 4) {
            bytes += c->have - 4;
            Consume(c, c->have - 4);
        }
        from = 0;
        ssize_t n = Read(c, c->in + c->have, kRead - c->have);
        if (n <= 0) return -1;
        c->have += (size_t)n;
    }
    c->bytes += bytes;
    c->dataSeconds += Now() - started;
    ++c->mails;
    return 0;
}

static int Prefix(const char* line, const char* word) { return strncasecmp(line, word, strlen(word)) == 0; }

static void Serve(int fd, SSL_CTX* tls, int delayMs) {
    static char buffer[kRead];
    Client c = {.fd = fd, .in = buffer, .delayMs = delayMs};
    char line[kLine];
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    double started = Now(), cpu = CpuSeconds();
    Reply(&c, "220 sink ESMTP\r\n");
    int authStep = 0;
    while (NextLine(&c, line) == 0) {
        if (authStep > 0) {
            Reply(&c, authStep == 1 ? "334 UGFzc3dvcmQ6\r\n" : "235 2.7.0 ok\r\n");
            authStep = authStep == 1 ? 2 : 0;
        } else if (Prefix(line, "EHLO")) {
            Reply(&c, "250-sink\r\n250-PIPELINING\r\n250-SIZE 0\r\n250-8BITMIME\r\n250-AUTH PLAIN LOGIN\r\n");
            Reply(&c, tls && !c.ssl ? "250-STARTTLS\r\n250 ENHANCEDSTATUSCODES\r\n" : "250 ENHANCEDSTATUSCODES\r\n");
        } else if (Prefix(line, "HELO")) {
            Reply(&c, "250 sink\r\n");
        } else if (Prefix(line, "STARTTLS") && tls && !c.ssl) {
            Reply(&c, "220 2.0.0 go ahead\r\n");
            if (Flush(&c) != 0 || c.have != 0) break;
            c.ssl = SSL_new(tls);
            SSL_set_fd(c.ssl, fd);
            if (SSL_accept(c.ssl) != 1) break;
        } else if (Prefix(line, "AUTH PLAIN")) {
            Reply(&c, strlen(line) > 11 ? "235 2.7.0 ok\r\n" : "334 \r\n");
            if (strlen(line) <= 11) authStep = 2;
        } else if (Prefix(line, "AUTH LOGIN")) {
            Reply(&c, "334 VXNlcm5hbWU6\r\n");
            authStep = 1;
        } else if (Prefix(line, "MAIL FROM:") || Prefix(line, "RCPT TO:") || Prefix(line, "RSET") ||
                   Prefix(line, "NOOP")) {
            Reply(&c, "250 2.0.0 ok\r\n");
        } else if (Prefix(line, "DATA")) {
            Reply(&c, "354 go ahead\r\n");
            if (Flush(&c) != 0 || TakeData(&c) != 0) break;
            char queued[64];
            snprintf(queued, sizeof queued, "250 2.0.0 ok: queued as S%llu\r\n", c.mails);
            Reply(&c, queued);
        } else if (Prefix(line, "QUIT")) {
            Reply(&c, "221 2.0.0 bye\r\n");
            Flush(&c);
            break;
        } else {
            Reply(&c, "500 5.5.2 what\r\n");
        }
    }
    double seconds = Now() - started;
    printf("session mails=%llu bytes=%llu turns=%llu seconds=%.3f cpu=%.3f data-mb/s=%.1f\n", c.mails, c.bytes,
           c.turns, seconds, CpuSeconds() - cpu, c.dataSeconds > 0 ? (double)c.bytes / 1e6 / c.dataSeconds : 0.0);
    fflush(stdout);
    if (c.ssl) SSL_free(c.ssl);
    close(fd);
}

int main(int argc, char** argv) {
    const char *cert = NULL, *key = NULL;
    int delayMs = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--cert") == 0) cert = argv[i + 1];
        else if (strcmp(argv[i], "--key") == 0) key = argv[i + 1];
        else if (strcmp(argv[i], "--delay") == 0) delayMs = atoi(argv[i + 1]);
        else {
            fprintf(stderr, "usage: smtp_sink [--cert PEM --key PEM] [--delay MS]\n");
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    SSL_CTX* tls = NULL;
    if (cert && key) {
        tls = SSL_CTX_new(TLS_server_method());
        if (!tls || SSL_CTX_use_certificate_chain_file(tls, cert) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls, key, SSL_FILETYPE_PEM) != 1) {
            ERR_print_errors_fp(stderr);
            return 1;
        }
    }
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {.sin_family = AF_INET, .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 || listen(listener, 16) != 0 ||
        getsockname(listener, (struct sockaddr*)&address, &length) != 0) {
        perror("smtp_sink");
        return 1;
    }
    printf("%u\n", ntohs(address.sin_port));
    fflush(stdout);
    for (;;) {
        int fd = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
        if (fd >= 0) Serve(fd, tls, delayMs);
    }
}
