import { TabRootPlaceholder } from "@/screens/Placeholder";

export default function HomeScreen() {
  return <TabRootPlaceholder testID="screen-home" />;
}
