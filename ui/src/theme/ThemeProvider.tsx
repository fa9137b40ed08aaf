import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { Appearance, StatusBar, StyleSheet, useColorScheme } from "react-native";

import { AppStorage, StorageKeys } from "@/utils/AppStorage";

import { darkColors, lightColors, type ColorRoles } from "./colors";

export type ThemeMode = "light" | "dark";
export type ThemePreference = ThemeMode | "system";

export interface ThemeContextValue {
  mode: ThemeMode;
  preference: ThemePreference;
  colors: ColorRoles;
  setTheme(preference: ThemePreference): void;
}

const fallback: ThemeContextValue = {
  mode: "dark",
  preference: "system",
  colors: darkColors,
  setTheme: () => {},
};

const ThemeContext = createContext<ThemeContextValue | null>(null);

function storedPreference(): ThemePreference {
  const stored = AppStorage.getString(StorageKeys.themePreference, "");
  return stored === "light" || stored === "dark" || stored === "system" ? stored : "system";
}

/** The user's theme from the page's first frame on, the start screen included. */
export function ThemeProvider({ children }: { children: ReactNode }) {
  const [preference, setPreference] = useState<ThemePreference>(storedPreference);
  const scheme = useColorScheme();
  const mode: ThemeMode =
    preference === "system" ? (scheme === "dark" ? "dark" : "light") : preference;

  useEffect(() => {
    AppStorage.setString(StorageKeys.themePreference, preference);
    Appearance.setColorScheme?.(preference === "system" ? "unspecified" : mode);
    StatusBar.setBarStyle?.(mode === "light" ? "dark-content" : "light-content");
    StatusBar.setBackgroundColor?.((mode === "light" ? lightColors : darkColors).backgroundPrimary);
  }, [preference, mode]);

  const value = useMemo<ThemeContextValue>(
    () => ({
      mode,
      preference,
      colors: mode === "dark" ? darkColors : lightColors,
      setTheme: setPreference,
    }),
    [mode, preference],
  );
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  return useContext(ThemeContext) ?? fallback;
}

type StyleFactory<T> = (colors: ColorRoles) => T;
const styleCache = new WeakMap<ColorRoles, WeakMap<StyleFactory<unknown>, unknown>>();

/** The theme plus the factory's styles, made once per colour set and factory. */
export function useThemeStyles<T extends StyleSheet.NamedStyles<T>>(factory: StyleFactory<T>) {
  const theme = useTheme();
  let perColors = styleCache.get(theme.colors);
  if (!perColors) {
    perColors = new WeakMap();
    styleCache.set(theme.colors, perColors);
  }
  let styles = perColors.get(factory) as T | undefined;
  if (!styles) {
    styles = StyleSheet.create(factory(theme.colors));
    perColors.set(factory, styles);
  }
  return { ...theme, styles };
}
