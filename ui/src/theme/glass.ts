// Blurred glass in numbers: the tint the blur view lays over what it blurs, and the one
// opaque colour that stands in for the glass where the web view cannot blur.

export type GlassTint = "dark" | "light";

export interface Rgba {
  r: number;
  g: number;
  b: number;
  /** 0 to 1. */
  a: number;
}

/** "#rrggbb", "#rrggbbaa", "rgb(r, g, b)" or "rgba(r, g, b, a)"; null for anything else. */
export function parseColour(text: string): Rgba | null {
  const hex = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})?$/i.exec(text.trim());
  if (hex) {
    const [r, g, b] = [hex[1], hex[2], hex[3]].map((part) => parseInt(part, 16));
    return { r, g, b, a: hex[4] === undefined ? 1 : parseInt(hex[4], 16) / 255 };
  }
  const fn = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)$/.exec(
    text.trim(),
  );
  if (!fn) return null;
  return {
    r: Number(fn[1]),
    g: Number(fn[2]),
    b: Number(fn[3]),
    a: fn[4] === undefined ? 1 : Number(fn[4]),
  };
}

/** `top` painted over `bottom` (source over). */
export function over(top: Rgba, bottom: Rgba): Rgba {
  const a = top.a + bottom.a * (1 - top.a);
  if (a === 0) return { r: 0, g: 0, b: 0, a: 0 };
  const mix = (t: number, b: number) => (t * top.a + b * bottom.a * (1 - top.a)) / a;
  return { r: mix(top.r, bottom.r), g: mix(top.g, bottom.g), b: mix(top.b, bottom.b), a };
}

export function cssColour({ r, g, b, a }: Rgba): string {
  const channel = (value: number) => Math.round(value);
  return `rgba(${channel(r)}, ${channel(g)}, ${channel(b)}, ${Math.round(a * 1000) / 1000})`;
}

/** The tint the blur view draws over the blurred backdrop, as it does on the web. */
export function blurTint(tint: GlassTint, intensity: number): Rgba {
  const alpha = (Math.min(Math.max(intensity, 0), 100) / 100) * 0.78;
  return tint === "dark" ? { r: 25, g: 25, b: 25, a: alpha } : { r: 249, g: 249, b: 249, a: alpha };
}

export interface SolidGlass {
  tint: GlassTint;
  intensity: number;
  /** The surface's own colour over the glass, if it has one. */
  overlay?: string;
  /** The page colour the glass stands on. */
  page: string;
}

/**
 * What blurred glass over a plain page shows, as one opaque colour: the page, the
 * blur's tint over it, the surface's own colour over that. Content behind stays hidden.
 */
export function solidGlass({ tint, intensity, overlay, page }: SolidGlass): string {
  const ground = parseColour(page) ?? { r: 0, g: 0, b: 0, a: 1 };
  let colour = over(blurTint(tint, intensity), { ...ground, a: 1 });
  const own = overlay ? parseColour(overlay) : null;
  if (own) colour = over(own, colour);
  return cssColour({ ...colour, a: 1 });
}
