// The GIMP dialog's table of controls (dialog_table.h). The rows follow the Windows dialog's two
// pages: flames, sparks, drops and glow on the first; the colour gradient, where the flames start,
// the burn, the wind and the steps on the second; the flame direction and the fire scale stay
// under the preview.
#include "frontend/dialog_table.h"
#include <string.h>

// Indexed by ControlPlace: placePageOne (0) takes the first title and placePageTwo (1) the second;
// placeUnderPreview has no page and so no title here.
const char* const dialogPageTitles[2] = {"Flames", "Source and burn"};
// Indexed by the button enum of dialog_table.h: Load 0, Save 1, Auto 2, then Reset, Cancel and OK
// at 3 to 5. An underscore marks the mnemonic letter after it, so the page labels keep clear of L,
// v, R, C and O; "Auto" has none.
const char* const dialogButtonLabels[dialogButtonCount] = {"_Load...", "Sa_ve...", "Auto", "_Reset", "_Cancel", "_OK"};

// The stored value counts 45-degree turns counter-clockwise from Up: 2 is Left, 4 Down and 6
// Right.
static const ControlChoice directions[] = {
    {"Up", 0},   {"Up and left", 1},    {"Left", 2},  {"Down and left", 3},
    {"Down", 4}, {"Down and right", 5}, {"Right", 6}, {"Up and right", 7},
};
// The same numbering as the flame directions, 0 to 7 counter-clockwise from Top, named by the
// picture's edges and corners.
static const ControlChoice burnDirections[] = {
    {"Top", 0},    {"Top left", 1},     {"Left", 2},  {"Bottom left", 3},
    {"Bottom", 4}, {"Bottom right", 5}, {"Right", 6}, {"Top right", 7},
};
// The values are what the setting stores; each underscore gives a button its own mnemonic within
// the row, so "Tran_sition" answers to s.
static const ControlChoice burnModes[] = {{"_Mask", 0}, {"Tran_sition", 1}};
// The four modes in the order the sourceMode tooltip explains them; the values 0 to 3 are stored
// as they stand.
static const ControlChoice sourceModes[] = {{"_In", 0}, {"O_ut", 1}, {"_Both", 2}, {"Co_ntour", 3}};
// The burnShape radio row; its buttons carry no mnemonic letters.
static const ControlChoice burnShapes[] = {{"Blend", 0}, {"Page", 1}, {"Hole", 2}, {"Gate", 3}};
// For choices 1 and 2 the flameSourceLevel scale sets the threshold, as its tooltip says.
static const ControlChoice flameSources[] = {{"Whole picture", 0}, {"Bright parts", 1}, {"Edges", 2}};

// Expands to an array and its element count, filling a row's choices and choiceCount together:
// N(burnModes) gives burnModes, 2. sizeof only counts a real array, so the argument must be one of
// the tables above, not a pointer.
#define N(a) a, (int32_t)(sizeof a / sizeof a[0])
// The shorthand rows leave choices null, choiceCount 0, and scaleLow and scaleHigh both 0, so the
// scale shows the setting's whole range.
#define SCALE(setting, place, frame, label, tip, reseed) \
    {setting, controlScale, place, frame, label, tip, reseed, nullptr, 0, 0, 0}
// A check box row: the setting reads 1 when ticked, and reseed true lets the preview's flames
// start afresh after a change.
#define CHECK(setting, place, frame, label, tip, reseed) \
    {setting, controlCheck, place, frame, label, tip, reseed, nullptr, 0, 0, 0}
// A colour button never reseeds the preview, so its reseed field is fixed to false.
#define COLOUR(setting, place, frame, label, tip) {setting, controlColour, place, frame, label, tip, false, nullptr, 0, 0, 0}

// Row order is build order: a row with a null label, like each gradientColor, sits at the end of
// the row before it, so each colour must directly follow its position scale. windAngle's scale
// shows 0 to 360 while its entry keeps the whole range.
const DialogControl dialogControls[] = {
    SCALE("oxygen", placePageOne, "Flames", "O_xygen:", "How quickly the flames cool: low values give tall, white-hot flames, high values short, red ones", false),
    SCALE("turbulence", placePageOne, "Flames", "_Turbulence:", "How fast the flame blobs swirl around their birth points", false),
    SCALE("speckle", placePageOne, "Flames", "Spec_kle:", "The size of the heat discs the blobs leave: small values give thin tongues, large values full flames", false),
    SCALE("amplitude", placePageOne, "Flames", "A_mplitude:", "The radius of the circle each blob travels on", false),
    SCALE("density", placePageOne, "Flames", "De_nsity:", "How many flame blobs burn across the width of the picture", false),
    SCALE("alpha", placePageOne, "Flames", "_Alpha:", "A flame colour at least this bright covers the picture completely", false),
    CHECK("sparks", placePageOne, "Sparks", "_Sparks", "Sparks fly up from the source and leave hot trails", true),
    SCALE("sparkDensity", placePageOne, "Sparks", "Spark densit_y:", "How many sparks fly, in tens", false),
    SCALE("sparkHeight", placePageOne, "Sparks", "Spark _height:", "How long a spark lives and so how high it flies", false),
    SCALE("sparkChaos", placePageOne, "Sparks", "S_park chaos:", "How quickly the sparks sway sideways", false),
    CHECK("drops", placePageOne, "Drops", "_Drops", "Blocks of fire drip from the source and run down", true),
    SCALE("dropSize", placePageOne, "Drops", "Drop si_ze:", "The size of the drops", false),
    SCALE("dropDensity", placePageOne, "Drops", "Drop dens_ity:", "How many drops fall", false),
    CHECK("glow", placePageOne, "Glow", "_Glow", "A soft halo around the flames, tinting the picture", false),
    COLOUR("glowColor", placePageOne, "Glow", "Glo_w colour:", "The colour of the glow"),
    SCALE("glowSize", placePageOne, "Glow", "Glow size:", "How far the glow reaches beyond the flames", false),
    SCALE("glowVolume", placePageOne, "Glow", "Glow volume:", "How strong the glow is", false),

    CHECK("customGradient", placePageTwo, "Gradient", "O_wn flame colours", "Colour the flames with the four colours below instead of the built-in fire colours", false),
    SCALE("gradientPos1", placePageTwo, "Gradient", "Hottest:", "Where the hottest colour sits, from the hot end (0) to the cool end (255); the colours keep their order", false),
    COLOUR("gradientColor1", placePageTwo, "Gradient", nullptr, "The colour where the flames are born"),
    SCALE("gradientPos2", placePageTwo, "Gradient", "Second:", "Where the second colour sits", false),
    COLOUR("gradientColor2", placePageTwo, "Gradient", nullptr, "The second colour"),
    SCALE("gradientPos3", placePageTwo, "Gradient", "Third:", "Where the third colour sits; from here to the coolest colour the flame fades along a curve", false),
    COLOUR("gradientColor3", placePageTwo, "Gradient", nullptr, "The third colour"),
    SCALE("gradientPos4", placePageTwo, "Gradient", "Coolest:", "Where the coolest colour sits", false),
    COLOUR("gradientColor4", placePageTwo, "Gradient", nullptr, "The colour where the flames fade"),
    {"burn", controlRadio, placePageTwo, "Source", "Mode:", "Mask: the flames start from the picture or the selection. Transition: the picture burns away behind a front", true, N(burnModes), 0, 0},
    {"flameSource", controlRadio, placePageTwo, "Source", "Flames start from:", "Whole picture: every pixel that is not black. Bright parts: the pixels whose brightest colour is at least the level. Edges: the photo's outlines (boats, trees, faces) at least as strong as the level. The burn-away transition starts its flames on its front instead", true, N(flameSources), 0, 0},
    SCALE("flameSourceLevel", placePageTwo, "Source", "Source level:", "For bright parts, the brightness from which a pixel starts flames; for edges, the edge strength. Lower values start more flames", false),
    {"sourceMode", controlRadio, placePageTwo, "Source", "Flames:", "In: start on the outline, painted inside the source. Out: painted outside it. Both: everywhere. Contour: a burning outline", true, N(sourceModes), 0, 0},
    CHECK("invertSource", placePageTwo, "Source", "Invert t_he source", "The dark and middle tones burn and the brightest parts stay free (with a selection: the selection inside out)", true),
    {"burnShape", controlRadio, placePageTwo, "Burn", "Shape:", "The burnt area: a band, a page, a growing hole or a shrinking gate", true, N(burnShapes), 0, 0},
    {"burnDirection", controlList, placePageTwo, "Burn", "Burn _direction:", "Which way the Page and Blend fronts lie", true, N(burnDirections), 0, 0},
    SCALE("phase", placePageTwo, "Burn", "_Phase:", "How far the picture has burnt away, in thousandths", true),
    CHECK("burnAnimated", placePageTwo, "Burn", "_Animate the front", "The front travels from the start to the phase, and flames are born all along its path", true),
    {"windAngle", controlScale, placePageTwo, "Wind", "Wind an_gle:", "Where the wind blows to, in degrees: 0 right, 90 up, 180 left, 270 down", false, nullptr, 0, 0, 360},
    SCALE("windStrength", placePageTwo, "Wind", "Wind s_trength:", "How strongly the wind blows (0: no wind)", false),
    SCALE("iterations", placePageTwo, "Steps", "Iteration:", "The number of simulation steps of the final image: more steps, taller and fuller flames", false),
    SCALE("layers", placePageTwo, "Steps", "La_yers:", "Extra layers of fire in the final image, each grown from the picture with the fire so far", false),

    {"direction", controlList, placeUnderPreview, nullptr, "_Flame direction:", "The direction in which the flames travel", false, N(directions), 0, 0},
    {"fireScale", controlFireScale, placeUnderPreview, nullptr, "Fire scal_e:", "Auto: a picture larger than 768 pixels burns with the fire it would get at 768 pixels, enlarged onto the sharp picture. Otherwise the fire is simulated on a copy reduced to this percentage (100: the picture's own pixels)", true, nullptr, 0, 0, 0},
};
// Counted here, where the array's size is known; other files see only the extern declaration
// without a bound and must use this count.
const int dialogControlCount = (int)(sizeof dialogControls / sizeof dialogControls[0]);

// Linear search by name: the first row whose setting matches, or null for a name not in the table.
// `setting` must not be null, since strcmp reads it.
const DialogControl* dialogControlOf(const char* setting) {
    for (int i = 0; i < dialogControlCount; i++)
        if (strcmp(dialogControls[i].setting, setting) == 0) return &dialogControls[i];
    return nullptr;
}
