import { StackPlaceholder } from "@/screens/Placeholder";

export default function PremiumScreen() {
  return <StackPlaceholder titleKey="premium.title" testID="screen-premium" />;
}
