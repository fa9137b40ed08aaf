import { StyleSheet } from "react-native";

export const layoutMod = 0.875;

/** Nominal size scaled for the desktop window, halves rounded up. */
const scaled = (nominal: number) => Math.floor(nominal * layoutMod + 0.5);

function scale<K extends string>(nominals: Record<K, number>): Record<K, number> {
  return Object.fromEntries(
    Object.entries<number>(nominals).map(([key, value]) => [key, scaled(value)]),
  ) as Record<K, number>;
}

export const Spacing = scale({
  X1: 2,
  X2: 4,
  X3: 6,
  X4: 8,
  X5: 10,
  X6: 12,
  X7: 14,
  X8: 16,
  X9: 18,
  X10: 20,
  X11: 22,
  X12: 24,
  X16: 32,
  X20: 40,
  X24: 48,
});

export const IconSize = scale({
  X3: 12,
  X4: 16,
  X5: 20,
  X6: 24,
  X7: 28,
  X10: 40,
  X11: 44,
  X12: 48,
  X16: 64,
  X20: 80,
});

export const BarHeight = scale({ X6: 24, X8: 32, X10: 40, X12: 48, X14: 56, X16: 64, X20: 80 });

export const fontSize = scale({
  F9: 9,
  F10: 10,
  F11: 11,
  F12: 12,
  F14: 14,
  F16: 16,
  F18: 18,
  F20: 20,
  F24: 24,
  F28: 28,
  F32: 32,
  F34: 34,
  F40: 40,
  F44: 44,
});

export type FontSizeName = keyof typeof fontSize;

export const BorderWidth = {
  Hairline: StyleSheet.hairlineWidth,
  Thin: 0.5,
  Bold: 1,
  Bolder: 1.5,
  Thick: 2,
};
