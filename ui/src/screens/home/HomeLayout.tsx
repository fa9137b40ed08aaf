import { Stack } from "expo-router";

import { FadeStack } from "@/components/FadeStack";

/** The home tab's stack: the connect screen, without a header. */
export function HomeLayout() {
  return (
    <FadeStack fullWidth>
      <Stack.Screen name="index" options={{ title: "Home" }} />
    </FadeStack>
  );
}
