/* Vomek: every numeric result of the reader library, by export family.
 *
 * Negative values are errors, 0 is success; positive results (data
 * lengths, the reader's own status byte) are described beside each
 * function in vomek.h. The same number means different things in
 * different families (-1, -2, -4, -5 above all), so each family names its
 * own; the values are fixed ABI.
 */
#ifndef VOMEK_RESULTS_H
#define VOMEK_RESULTS_H

/* ---- Shared by every function that talks to the reader ------------- */
#define VOMEK_OK 0
#define VOMEK_E_NO_READER (-11)       /* no reader of the identity, or it cannot be opened */
#define VOMEK_E_BAD_HANDLE (-12)      /* handle never opened, or closed */
#define VOMEK_E_OUT_OF_RANGE (-14)    /* a parameter out of its range; unknown port name */
#define VOMEK_E_TRANSFER (-15)        /* a report could not be moved, or the call could not be carried out */
#define VOMEK_E_READER (-20)          /* reader status non-zero, or a wait ran out */
#define VOMEK_E_BAD_REPLY (-100)      /* reply header wrong, malformed, or longer than allowed */
#define VOMEK_E_REPLY_STATUS (-200)   /* reply header right, status non-zero */

/* ---- Transport ------------------------------------------------------ */
#define VOMEK_E_CANCEL_REFUSED (-2)   /* the reader refused to end a pending wait */

/* ---- Contact cards and SAM slots ------------------------------------ */
#define VOMEK_E_PPS_REFUSED (-1)      /* power-on with automatic PPS: the card refused */
#define VOMEK_E_POWEROFF_REPLY (-1)   /* power-off: reply header wrong */
#define VOMEK_E_SLOT_NOT_POWERED (-2) /* ICC_Reader_GetStatus: cold reset failed */
#define VOMEK_E_POWERON (-4)          /* power-on: no card, mute card */

/* ---- PIN pad, display, sound and lights ----------------------------- */
#define VOMEK_E_PIN_FAILED (-1)       /* the entry could not be started or fetched */
#define VOMEK_E_PIN_TIMEOUT (-2)      /* the wait ran out; ended on the reader (PIN entries, key wait) */
#define VOMEK_E_PIN_REFUSED_A1 (-1)   /* ICC_GetInputPassID: start refused, status A1 (or another) */
#define VOMEK_E_PIN_REFUSED_A2 (-2)   /* ICC_GetInputPassID: start refused, status A2 */
#define VOMEK_E_PIN_REFUSED_A3 (-3)   /* ICC_GetInputPassID: start refused, status A3 */
#define VOMEK_E_PIN_REFUSED_A4 (-4)   /* ICC_GetInputPassID: start refused, status A4 */
#define VOMEK_E_PIN_ABORTED (-5)      /* the holder ended the entry; ICC_GetInputPassID: or it ended empty */

/* ---- Contactless cards ---------------------------------------------- */
#define VOMEK_E_PICC_REPLY (-1)       /* reply header wrong (set type, authentication, values, power-on) */
#define VOMEK_E_USBKEY (-1)           /* QX_USBkey: no card, same card, or a step failed */
#define VOMEK_E_VALUE (-14)           /* value operation refused, or value block damaged */

/* ---- Memory cards --------------------------------------------------- */
#define VOMEK_E_MEMORY_STATUS (-1)    /* protection or counter read: status non-zero */

/* ---- Resident ID card ----------------------------------------------- */
#define VOMEK_E_ID_NO_CARD (-2)       /* no ID card answered */
#define VOMEK_E_ID_READ (-4)          /* selection or reading failed */
#define VOMEK_E_ID_NOT_SELECTED (-2)  /* PICC_Reader_ID_Select: the card was not selected */
#define VOMEK_E_ID_MODULE (-2)        /* PICC_GetMoudleStatus: the module is not ready */

/* ---- Device management ---------------------------------------------- */
#define VOMEK_E_RCARD_ARGUMENT (-5)   /* Rcard: handle rejected or kind outside 1..4 */

#endif
