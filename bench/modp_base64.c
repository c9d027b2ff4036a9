/* The base64 of a file in MIME's lines (76 characters and CRLF) through
 * libmodpbase64, Debian's table-driven encoder, into a file that is then
 * synced: the peer of vim32's outbox in bench_outbox.py.
 *
 *   modp_base64 IN OUT
 *
 * It reads in pieces of about 1 MiB (whole lines of 57 bytes), encodes each
 * piece in one call and writes its lines at once. */
#include <fcntl.h>
#include <modp_b64.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kLineBytes = 57, kLines = 18396, kPiece = kLineBytes * kLines };

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: modp_base64 IN OUT\n");
        return 2;
    }
    int in = open(argv[1], O_RDONLY), out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* piece = malloc(kPiece);
    char* text = malloc((size_t)kLines * 78);
    char* encoded = malloc(modp_b64_encode_len(kPiece));
    if (in < 0 || out < 0 || !piece || !text || !encoded) {
        perror("modp_base64");
        return 1;
    }
    for (;;) {
        size_t have = 0;
        ssize_t n = 0;
        while (have < kPiece && (n = read(in, piece + have, kPiece - have)) > 0) have += (size_t)n;
        if (n < 0) {
            perror("read");
            return 1;
        }
        if (have == 0) break;
        size_t length = 0, all = modp_b64_encode(encoded, piece, have);
        for (size_t at = 0; at < all; at += 76) {
            size_t line = all - at < 76 ? all - at : 76;
            memcpy(text + length, encoded + at, line);
            length += line;
            text[length++] = '\r';
            text[length++] = '\n';
        }
        for (size_t done = 0; done < length;) {
            ssize_t w = write(out, text + done, length - done);
            if (w <= 0) {
                perror("write");
                return 1;
            }
            done += (size_t)w;
        }
        if (have < kPiece) break;
    }
    if (fsync(out) != 0 || close(out) != 0) {
        perror("fsync");
        return 1;
    }
    free(piece);
    free(text);
    free(encoded);
    return 0;
}
