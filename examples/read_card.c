/* An integrator's first program: opens the reader, powers the holder's card,
 * reads the card identification data (2004) and the holder's basic data
 * (2005), prints each item, and closes the reader.
 *
 * Build against the installed package (README, "For integrators"):
 *   cc examples/read_card.c -o read_card $(pkg-config --cflags --libs trelda)
 * Run on the reader on USB, or on the simulator daemon:
 *   qx-simd --port 35963 &  QX_SIM_ADDR=35963 ./read_card
 */
#include <stdio.h>
#include <string.h>

#include <trelda.h>
#include <vomek_results.h>

#ifndef _WIN32
#include <iconv.h>
#endif

/* Texts from the library are GBK; a Linux terminal wants UTF-8. */
static void printGbk(const char* gbk) {
#ifdef _WIN32
    fputs(gbk, stdout); /* a Chinese Windows console shows GBK as it is */
#else
    char utf8[4 * TRELDA_DATA_SIZE];
    char* in = (char*)gbk;
    char* out = utf8;
    size_t inLeft = strlen(gbk), outLeft = sizeof utf8 - 1;
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == (iconv_t)-1 || iconv(cd, &in, &inLeft, &out, &outLeft) == (size_t)-1) {
        fputs(gbk, stdout);
    } else {
        *out = '\0';
        fputs(utf8, stdout);
    }
    if (cd != (iconv_t)-1) iconv_close(cd);
#endif
}

/* The value of <Cnn> in an envelope, copied into value (size bytes). */
static const char* item(const char* envelope, int n, char* value, size_t size) {
    char open[8], close[8];
    snprintf(open, sizeof open, "<C%02d>", n);
    snprintf(close, sizeof close, "</C%02d>", n);
    const char* start = strstr(envelope, open);
    const char* end = start ? strstr(start, close) : NULL;
    value[0] = '\0';
    if (start && end) {
        size_t len = (size_t)(end - start) - strlen(open);
        if (len >= size) len = size - 1;
        memcpy(value, start + strlen(open), len);
        value[len] = '\0';
    }
    return value;
}

/* Runs one code; the buffers are the sizes trelda.h gives. */
static int run(const char* code, char data[TRELDA_DATA_SIZE], char msg[TRELDA_MSG_SIZE]) {
    data[0] = msg[0] = '\0';
    int status = Run(code, data, msg);
    if (status != TRELDA_OK) {
        printf("%s failed: status %d, msg ", code, status);
        printGbk(msg);
        if (status == VOMEK_E_NO_READER) printf(" (no reader: see the trace log Debugqx.txt, or qxrun --doctor)");
        printf("\n");
    }
    return status;
}

int main(void) {
    char data[TRELDA_DATA_SIZE], msg[TRELDA_MSG_SIZE], value[TRELDA_DATA_SIZE];
    if (run("1001", data, msg) != TRELDA_OK) return 1; /* open the reader */
    int failed = run("1000", data, msg) != TRELDA_OK;  /* power the card */

    if (!failed && run("2004", data, msg) == TRELDA_OK) {
        printf("card number     %s\n", item(data, 7, value, sizeof value));
        printf("issued          %s\n", item(data, 5, value, sizeof value));
        printf("valid until     %s\n", item(data, 6, value, sizeof value));
    } else {
        failed = 1;
    }
    if (!failed && run("2005", data, msg) == TRELDA_OK) {
        printf("social security %s\n", item(data, 1, value, sizeof value));
        printf("name            ");
        printGbk(item(data, 2, value, sizeof value));
        item(data, 4, value, sizeof value);
        printf("\nsex             %s\n", strcmp(value, "1") == 0 ? "male" : strcmp(value, "2") == 0 ? "female" : value);
        /* C05 is one raw byte: the nation's code, not text. */
        printf("ethnic group    %d\n", (unsigned char)item(data, 5, value, sizeof value)[0]);
        printf("born            %s\n", item(data, 7, value, sizeof value));
    } else {
        failed = 1;
    }
    run("1002", data, msg); /* close the reader */
    return failed;
}
