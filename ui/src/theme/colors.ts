// Colour roles of the light and dark themes, made from one palette.
export const palette = {
  red: "#d90007",
  crimson: "#e40046",
  darkText: "rgba(255, 255, 255, 0.9)",
  lightText: "#333333",
  white: "#FFFFFF",
  black: "#000000",
  yellow: "#ffd646",
  green: "#00b256",
  orangeLight: "#ea580c",
  orangeDark: "#f97316",
  mauve: "#9E6B7A",
};

export interface ColorRoles {
  primary: string;
  secondary: string;
  backgroundPrimary: string;
  backgroundSecondary: string;
  backgroundTertiary: string;
  border: string;
  divider: string;
  overlayLight: string;
  overlayMedium: string;
  overlayHeavy: string;
  textPrimary: string;
  textSecondary: string;
  textTertiary: string;
  textDisabled: string;
  textPlaceholder: string;
  textInverse: string;
  textOnPrimary: string;
  textPending: string;
  textSuccess: string;
  textWarning: string;
  textError: string;
  textErrorWashed: string;
}

export type ColorRole = keyof ColorRoles;

export const lightColors: ColorRoles = {
  primary: palette.red,
  secondary: palette.lightText,
  backgroundPrimary: "#ffffff",
  backgroundSecondary: "#f9f9fb",
  backgroundTertiary: "#f5f5f6",
  border: "#e2e3e3",
  divider: "#e2e3e3",
  overlayLight: `${palette.black}08`,
  overlayMedium: `${palette.black}4D`,
  overlayHeavy: `${palette.black}80`,
  textPrimary: palette.lightText,
  textSecondary: palette.lightText,
  textTertiary: "rgba(34, 34, 38, 0.5)",
  textDisabled: "rgba(34, 34, 38, 0.5)",
  textPlaceholder: "rgba(34, 34, 38, 0.5)",
  textInverse: palette.white,
  textOnPrimary: palette.white,
  textPending: palette.yellow,
  textSuccess: palette.green,
  textWarning: palette.orangeLight,
  textError: palette.crimson,
  textErrorWashed: palette.mauve,
};

export const darkColors: ColorRoles = {
  primary: palette.crimson,
  secondary: "rgba(255, 255, 255, 0.85)",
  backgroundPrimary: "#1a1f26",
  backgroundSecondary: "#30353b",
  backgroundTertiary: "#3b4046",
  border: "#52555b",
  divider: "#52555b",
  overlayLight: `${palette.white}18`,
  overlayMedium: `${palette.white}80`,
  overlayHeavy: `${palette.white}CC`,
  textPrimary: palette.darkText,
  textSecondary: "rgba(255, 255, 255, 0.85)",
  textTertiary: "rgba(255, 255, 255, 0.5)",
  textDisabled: "rgba(255, 255, 255, 0.5)",
  textPlaceholder: "rgba(255, 255, 255, 0.5)",
  textInverse: palette.black,
  textOnPrimary: palette.white,
  textPending: palette.yellow,
  textSuccess: palette.green,
  textWarning: palette.orangeDark,
  textError: palette.crimson,
  textErrorWashed: palette.mauve,
};

export const colors = lightColors;
