export const fontFamilyStyles = {
  regular: { fontFamily: "Inter-Regular" },
  medium: { fontFamily: "Inter-Medium" },
  semiBold: { fontFamily: "Inter-SemiBold" },
  bold: { fontFamily: "Inter-Bold", fontWeight: "900" as const },
  mono: { fontFamily: "SpaceMono" },
};

export type FontFamilyName = keyof typeof fontFamilyStyles;

/** The five text faces, registered under their family names by the root layout. */
export const textFonts = {
  "Inter-Regular": require("@expo-google-fonts/inter/400Regular/Inter_400Regular.ttf"),
  "Inter-Medium": require("@expo-google-fonts/inter/500Medium/Inter_500Medium.ttf"),
  "Inter-SemiBold": require("@expo-google-fonts/inter/600SemiBold/Inter_600SemiBold.ttf"),
  "Inter-Bold": require("@expo-google-fonts/inter/700Bold/Inter_700Bold.ttf"),
  SpaceMono: require("@expo-google-fonts/space-mono/400Regular/SpaceMono_400Regular.ttf"),
};
