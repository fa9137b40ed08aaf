/**
 * A colour role with an alpha given as two hex digits: appended to a "#rrggbb"
 * colour, or put in place of the alpha of an "rgb()"/"rgba()" one.
 */
export function withAlpha(color: string, alphaHex: string): string {
  if (/^#[0-9a-fA-F]{6}$/.test(color)) return `${color}${alphaHex}`;
  const rgb = /^rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)/.exec(color);
  if (!rgb) return color;
  const alpha = Math.round((parseInt(alphaHex, 16) / 255) * 100) / 100;
  return `rgba(${rgb[1]}, ${rgb[2]}, ${rgb[3]}, ${alpha})`;
}
