import Feather from "@expo/vector-icons/Feather";
import MaterialCommunityIcons from "@expo/vector-icons/MaterialCommunityIcons";
import MaterialIcons from "@expo/vector-icons/MaterialIcons";
import Octicons from "@expo/vector-icons/Octicons";
import { useFonts } from "expo-font";
import { useEffect, useState } from "react";

import { textFonts } from "@/theme/fonts";
import { pageConsole } from "@/utils/Logger";

const FONT_TIMEOUT_MS = 3000;

const allFonts = {
  ...textFonts,
  ...Feather.font,
  ...MaterialCommunityIcons.font,
  ...MaterialIcons.font,
  ...Octicons.font,
};

/**
 * Reads the files of the declared faces. In this web view the font library counts a
 * face as loaded once it is declared, and the file is read only when a glyph first
 * needs it: the tab bar's and the big switch's icons then came a moment after the
 * screen they are on.
 */
async function loadFaces(families: string[]): Promise<void> {
  const fonts = typeof document === "undefined" ? undefined : document.fonts;
  if (!fonts || typeof fonts.load !== "function") return;
  await Promise.all(families.map((family) => fonts.load(`16px "${family}"`)));
}

/** True once the fonts loaded, failed, or 3 s passed: the page never waits longer. */
export function useFontsReady(): boolean {
  const [declared, declareError] = useFonts(allFonts);
  const [loaded, setLoaded] = useState(false);
  const [loadError, setLoadError] = useState<unknown>(null);
  const [timedOut, setTimedOut] = useState(false);
  const error = declareError ?? loadError;

  useEffect(() => {
    if (!declared) return;
    let live = true;
    loadFaces(Object.keys(allFonts)).then(
      () => live && setLoaded(true),
      (failure: unknown) => live && setLoadError(failure ?? new Error("font load failed")),
    );
    return () => {
      live = false;
    };
  }, [declared]);

  useEffect(() => {
    if (error) pageConsole.warn("Font loading failed:", error);
  }, [error]);

  useEffect(() => {
    if (loaded || error) return;
    const timer = setTimeout(() => {
      pageConsole.warn("Font loading timed out, proceeding with system fonts");
      setTimedOut(true);
    }, FONT_TIMEOUT_MS);
    return () => clearTimeout(timer);
  }, [loaded, error]);

  return loaded || Boolean(error) || timedOut;
}
