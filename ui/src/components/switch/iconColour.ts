// The colour of the big switch's icon. Its disc blends from the theme's colour to the
// accent, towards yellow and towards the error colour; a fade between two icon colours
// would leave the icon faint halfway (over a second at the end of a speed test), so the
// icon takes, at each moment, whichever of the theme's text colour and white stands out
// more from the disc beneath it.
import { contrastRatio } from "@/theme/contrast";
import { over, parseColour, type Rgba } from "@/theme/glass";

import { ERROR_COLOUR, PENDING_COLOUR } from "./switchStates";

export interface Blends {
  progress: number;
  yellow: number;
  error: number;
}

/** The icon disc's sheen over its colours. */
export const ICON_DISC_SHEEN = "rgba(255, 255, 255, 0.08)";
const WHITE = "#FFFFFF";

const colour = (text: string): Rgba => parseColour(text) ?? { r: 0, g: 0, b: 0, a: 1 };

/** `text` laid over `below` at `opacity` (a spring may carry a blend past 0 or 1). */
const layer = (below: Rgba, text: string, opacity = 1): Rgba => {
  const top = colour(text);
  return over({ ...top, a: top.a * Math.min(Math.max(opacity, 0), 1) }, below);
};

/** The icon disc's colour: its base with the blends' colours and the sheen laid over it. */
export function iconDiscColour(base: string, accent: string, blends: Blends): Rgba {
  let disc = { ...colour(base), a: 1 };
  disc = layer(disc, accent, blends.progress);
  disc = layer(disc, PENDING_COLOUR, blends.yellow);
  disc = layer(disc, ERROR_COLOUR, blends.error);
  return layer(disc, ICON_DISC_SHEEN);
}

/** The theme's text colour or white, whichever stands out more from the disc. */
export function iconColour(base: string, accent: string, text: string, blends: Blends): string {
  const disc = iconDiscColour(base, accent, blends);
  const contrast = (icon: string) => contrastRatio(layer(disc, icon), disc);
  return contrast(WHITE) > contrast(text) ? WHITE : text;
}
