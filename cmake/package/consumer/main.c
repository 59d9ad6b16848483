/* Opens the reader, powers the holder's card, reads the card identification
 * data and closes the reader; prints each step's status and result. */
#include <stdio.h>
#include <string.h>

#include <trelda.h>

int main(void) {
    const char* codes[] = {"1001", "1000", "2004", "1002"};
    int failed = 0;
    for (size_t i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
        char data[4096] = "", msg[4096] = "";
        int status = Run(codes[i], data, msg);
        printf("%s %d %s\n", codes[i], status, data);
        failed |= status != 0;
    }
    return failed;
}
