// The disc error messages of the three builds: Windows-1252 for the European and US sets, Shift-JIS
// for the Japanese one, as byte escapes.
#include "System/DiscErrorText.h"

namespace {

// By language option (English, German, French, Spanish, Italian), then message em_1 to em_6.
constexpr const char* kEurope[5][6] = {
    {
        "An error has occurred. Turn the\npower OFF and check the \nHALVORN KORVABOX\x99\nInstruction Booklet for further instructions.",
        "The Disc could not be read.\nPlease read the HALVORN KORVABOX\x99\nInstruction Booklet for\nmore information.",
        "Reading Disc... ",
        "The Disc Cover is open.\nTo continue playing,\nplease close the\nDisc Cover.",
        "Please insert a Super Ruvio Solvane\nGame Disc.",
        "This Disc is not\nSuper Ruvio Solvane.\nPlease insert a Super\nRuvio Solvane Game Disc.",
    },
    {
        "Ein Fehler ist aufgetreten. Bitte schalte\nden HALVORN KORVABOX\x99 aus und\nlies die Bedienungsanleitung,\num weitere Informationen zu erhalten.",
        "Diese Disc kann nicht gelesen werden.\nBitte lies die Bedienungsanleitung\ndes HALVORN KORVABOX\x99,\num weitere Informationen zu erhalten.",
        "Disc wird gelesen...",
        "Disc-Deckel ist ge\xF6" "ffnet. Bitte\nschlie\xDF" "e den Disc-Deckel,\num weiterzuspielen.",
        "Bitte lege eine Super Ruvio Solvane\nGame Disc ein.",
        "Diese Disc beinhaltet nicht Super Ruvio Solvane.\nBitte lege eine Super Ruvio Solvane\nGame Disc ein.",
    },
    {
        "Une erreur est survenue. Eteignez\nla console et r\xE9" "f\xE9rez-vous au manuel\nd'instructions HALVORN KORVABOX\x99\npour de plus amples informations.",
        "La lecture du disque a \xE9" "chou\xE9.\nVeuillez-vous r\xE9" "f\xE9rer au manuel\nd'instructions HALVORN KORVABOX\x99\npour de plus amples informations.",
        "Lecture du disque...",
        "Le couvercle est ouvert.\nPour continuer \xE0 jouer,\nveuillez fermer le couvercle.",
        "Veuillez ins\xE9rer\nle disque\nSuper Ruvio Solvane.",
        "Ce disque n'est pas\nle bon. Veuillez\nins\xE9rer le disque\nSuper Ruvio Solvane.",
    },
    {
        "Se ha producido un error. Apaga la consola\ny consulta el manual de instrucciones\nde HALVORN KORVABOX\x99 para\nobtener m\xE1s informaci\xF3n.",
        "No se puede leer el disco. Consulta\nel manual de instrucciones de \nHALVORN KORVABOX\x99\npara obtener m\xE1s informaci\xF3n.",
        "Leyendo el disco...",
        "La tapa est\xE1 abierta.\nCi\xE9rrala para seguir jugando.",
        "Coloca el disco de Super Ruvio Solvane.",
        "\xC9ste no es el disco de\nSuper Ruvio Solvane.\nColoca el disco apropiado.",
    },
    {
        "Si \xE8 verificato un errore. Spegni (OFF) e\ncontrolla il manuale d'istruzioni del\nHALVORN KORVABOX\x99\nper ulteriori indicazioni.",
        "Impossibile leggere il disco. Consulta il manuale \nd'istruzioni del HALVORN KORVABOX\x99\nper ulteriori indicazioni.",
        "Lettura del disco in corso...",
        "Il coperchio del disco \xE8\naperto. Se vuoi proseguire\nil gioco, chiudi il\ncoperchio del disco.",
        "Inserisci il disco\nSuper Ruvio Solvane.",
        "Questo disco non \xE8 \nSuper Ruvio Solvane.\nInserisci il disco \nSuper Ruvio Solvane.",
    },
};

// One row is enough here because this build has a single language; the order of the messages is
// the same as in a kEurope row. The texts are close to the English row there but not byte for byte
// equal: the second message ends in a line break here, and the third has no trailing space.
// Replacing one table by the other would therefore change the strings that callers receive.
constexpr const char* kUs[6] = {
    "An error has occurred. Turn the\npower OFF and check the\nHALVORN KORVABOX\x99\nInstruction Booklet for further instructions.",
    "The Disc could not be read.\nPlease read the HALVORN KORVABOX\x99\nInstruction Booklet for\nmore information.\n",
    "Reading Disc...",
    "The Disc Cover is open.\nTo continue playing,\nplease close the\nDisc Cover.",
    "Please insert a Super Ruvio Solvane\nGame Disc.",
    "This Disc is not\nSuper Ruvio Solvane.\nPlease insert a Super\nRuvio Solvane Game Disc.",
};

// A hex escape in C++ takes in every hex digit that follows it, so a literal is closed and
// reopened wherever the next character is 0-9, a-f or A-F: "\x81" "B" is two bytes, while "\x81B"
// would be one value too large for a char. No split is needed before a character such as G or {.
// The byte \x5C is the code of a backslash and is escaped so that the compiler doesn't read it as
// the start of another escape. In Shift-JIS the second byte of a character can equal an ASCII
// code, so code that walks these strings must step by character; a line break can't be mistaken
// for such a byte.
constexpr const char* kJapan[6] = {
    "\x83G\x83\x89\x81[\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B\n\x96{\x91\xCC\x82\xCC\x83p\x83\x8F\x81[\x83{\x83^\x83\x93\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x93" "d\x8C\xB9\x82\xF0OFF\x82\xC9\x82\xB5\n\x96{\x91\xCC\x82\xCC\x8E\xE6\x88\xB5\x90\xE0\x96\xBE\x8F\x91\x82\xCC\x8Ew\x8E\xA6\x82\xC9\x8F]\x82\xC1\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81" "B",
    "\x83" "f\x83" "B\x83X\x83N\x82\xF0\x93\xC7\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B\n\x82\xAD\x82\xED\x82\xB5\x82\xAD\x82\xCD\x81" "A\x96{\x91\xCC\x82\xCC\x8E\xE6\x88\xB5\x90\xE0\x96\xBE\x8F\x91\x82\xF0\n\x82\xA8\x93\xC7\x82\xDD\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81" "B",
    "\x83" "f\x83" "B\x83X\x83N\x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xF1\x82\xC5\x82\xA2\x82\xDC\x82\xB7\x81" "B",
    "\x83" "f\x83" "B\x83X\x83N\x83J\x83o\x81[\x82\xAA\x8AJ\x82\xA2\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81" "B\n\x83Q\x81[\x83\x80\x82\xF0\x91\xB1\x82\xAF\x82\xE9\x8F\xEA\x8D\x87\x82\xCD\n\x83" "f\x83" "B\x83X\x83N\x83J\x83o\x81[\x82\xF0\x95\xC2\x82\xDF\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81" "B",
    "\x81u\x83X\x81[\x83p\x81[\x83\x8B\x83\x94\x83" "B\x83I\x83\x5C\x83\x8B\x83\x94\x83" "F\x81[\x83\x93\x81v\x82\xCC\n\x83" "f\x83" "B\x83X\x83N\x82\xF0\x83Z\x83" "b\x83g\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81" "B",
    "\x82\xB1\x82\xCC\x83" "f\x83" "B\x83X\x83N\x82\xCD\x81" "A\x81u\x83X\x81[\x83p\x81[\x83\x8B\x83\x94\x83" "B\x83I\x83\x5C\x83\x8B\x83\x94\x83" "F\x81[\x83\x93\x81v\x82\xCC\n\x83" "f\x83" "B\x83X\x83N\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B\n\x81u\x83X\x81[\x83p\x81[\x83\x8B\x83\x94\x83" "B\x83I\x83\x5C\x83\x8B\x83\x94\x83" "F\x81[\x83\x93\x81v\x82\xCC\n\x83" "f\x83" "B\x83X\x83N\x82\xF0\x83Z\x83" "b\x83g\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81" "B",
};

}  // namespace

// The result points to a string literal, so it stays valid for the whole run and must not be freed
// or changed. Its encoding follows the region and is not reported, so the caller has to pick the
// matching decoding or font from the same region value.
const char* discErrorText(port::Region region, std::int32_t language, std::int32_t message) {
  // Messages count from 1 while the tables count from 0. This test comes before any indexing, so
  // the subtraction below yields 0 to 5; message 0, a negative number or 7 gives null, which the
  // caller must be ready for.
  if (message < 1 || message > 6) return nullptr;
  switch (region) {
    case port::Region::Europe:
      // A language outside 0 to 4 falls back to row 0, English, instead of failing. Language 3
      // with message 4 reads kEurope[3][3], the Spanish text about the open cover; language 5 or
      // -1 with the same message reads kEurope[0][3]. A new language needs its row in the table
      // and a higher limit here.
      return kEurope[language >= 0 && language < 5 ? language : 0][message - 1];
    case port::Region::US:
      // The language is ignored for this region and the next, so even an out-of-range value has no
      // effect on the result.
      return kUs[message - 1];
    case port::Region::Japan:
      return kJapan[message - 1];
  }
  // Reached only when the region matches none of the cases. Without a default label, compilers
  // that check enum switches can warn when an enumerator has no case.
  return nullptr;
}
