import { Stack } from "expo-router";

import { useTheme } from "@/theme/ThemeProvider";

// A stack of screens without a navigation header, on the theme's background: every tab and
// the locked screens use it as their layout.
export default function PlainStack() {
  const { colors } = useTheme();
  return (
    <Stack
      screenOptions={{
        headerShown: false,
        contentStyle: { backgroundColor: colors.backgroundPrimary },
      }}
    />
  );
}
