import { describe, expect, it } from "vitest";

import { darkColors, lightColors } from "@/theme/colors";
import { contrastRatio } from "@/theme/contrast";
import { over, parseColour } from "@/theme/glass";

import { iconColour, iconDiscColour } from "./iconColour";
import { ACCENT } from "./switchStates";

// The icon's contrast against its disc at one moment of the blends.
function standsOut(colors: typeof lightColors, accent: string, progress: number): number {
  const blends = { progress, yellow: 0, error: 0 };
  const disc = iconDiscColour(colors.backgroundTertiary, accent, blends);
  const icon = iconColour(colors.backgroundTertiary, accent, colors.textPrimary, blends);
  return contrastRatio(over(parseColour(icon)!, disc), disc);
}

describe("the big switch's icon", () => {
  // The end of a speed test (or a disconnection) fades the disc from the accent back to
  // the theme's colour; a cross-fade of two icon colours left the icon faint halfway.
  it.each(
    (["light", "dark"] as const).flatMap((mode) =>
      (["speedtest", "vpn"] as const).map((variant) => [mode, variant] as const),
    ),
  )("in the %s theme keeps the %s icon's contrast through the fade", (mode, variant) => {
    const colors = mode === "light" ? lightColors : darkColors;
    const ends = Math.min(
      standsOut(colors, ACCENT[variant], 1),
      standsOut(colors, ACCENT[variant], 0),
    );
    for (let step = 0; step <= 100; ++step) {
      expect(standsOut(colors, ACCENT[variant], step / 100)).toBeGreaterThanOrEqual(ends - 1e-9);
    }
    expect(ends).toBeGreaterThan(2.5);
  });

  it.each([
    [0, lightColors.textPrimary],
    [1, "#FFFFFF"],
  ])("in the light theme is white over the error colour only (error blend %d)", (error, icon) => {
    const blends = { progress: 0, yellow: 0, error };
    const { backgroundTertiary, textPrimary } = lightColors;
    expect(iconColour(backgroundTertiary, ACCENT.vpn, textPrimary, blends)).toBe(icon);
  });
});
