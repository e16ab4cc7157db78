#include "core/bank/topic_labels.h"

#include <map>
#include <string>

namespace kestrel::bank {

namespace {

using Labels = std::map<std::string, std::string, std::less<>>;
using Table = std::map<std::string, Labels, std::less<>>;

const Table& table() {
  static const Table labels{
      {"accounting",
       {{"principles", "Nature and Principles of Accounting"},
        {"double-entry", "Source Documents, Books of Original Entry and Double Entry"},
        {"trial-balance", "Trial Balance, Errors and Bank Reconciliation"},
        {"final-accounts", "Final Accounts of Sole Traders"},
        {"control-accounts", "Control Accounts and Incomplete Records"},
        {"partnership-company", "Partnership and Company Accounts"},
        {"public-sector", "Public Sector and Not-for-profit Accounting"},
        {"ratios", "Interpretation of Accounts"}}},
      {"agriculture",
       {{"general-agriculture", "General Agriculture"},
        {"agronomy", "Agronomy and Soil Science"},
        {"animal-production", "Animal Production"},
        {"economics-extension", "Agricultural Economics and Extension"},
        {"agric-technology", "Agricultural Technology"}}},
      {"biology",
       {{"classification", "Variety of Organisms and Classification"},
        {"cell-biology", "Cell Structure and Organisation"},
        {"nutrition", "Nutrition"},
        {"transport", "Transport Systems"},
        {"respiration", "Respiration"},
        {"excretion", "Excretion"},
        {"support-movement", "Support and Movement"},
        {"reproduction", "Reproduction and Growth"},
        {"homeostasis", "Coordination and Homeostasis"},
        {"ecology", "Ecology"},
        {"genetics-heredity", "Heredity and Variation"},
        {"evolution", "Evolution and Adaptation"}}},
      {"chemistry",
       {{"separation-purity", "Separation of Mixtures and Purity"},
        {"periodic-table", "Atomic Structure and Periodic Table"},
        {"chemical-bonding", "Chemical Bonding"},
        {"gases", "Kinetic Theory and Gas Laws"},
        {"stoichiometry", "Stoichiometry and the Mole Concept"},
        {"water-solutions", "Water, Air and Solutions"},
        {"acids-bases-salts", "Acids, Bases and Salts"},
        {"redox-electrolysis", "Oxidation, Reduction and Electrolysis"},
        {"energy-changes", "Energy Changes"},
        {"chemical-kinetics", "Rates of Reaction"},
        {"chemical-equilibrium", "Chemical Equilibrium"},
        {"non-metals", "Non-metals and their Compounds"},
        {"metals-extraction", "Metals and their Compounds"},
        {"organic-chemistry", "Organic Chemistry"},
        {"nuclear-chemistry", "Radioactivity and Environmental Chemistry"}}},
      {"commerce",
       {{"occupation-production", "Commerce, Occupation and Production"},
        {"trade", "Home and Foreign Trade"},
        {"business-units", "Business Units and Organisations"},
        {"finance-banking", "Money, Finance and Banking"},
        {"aids-to-trade", "Aids to Trade"},
        {"documents", "Trade Documents and Computations"},
        {"consumer-protection", "Consumer Protection and Government in Business"},
        {"e-commerce", "Introduction to E-commerce"}}},
      {"crs",
       {{"old-testament", "Themes from the Old Testament"},
        {"gospels", "Themes from the Synoptic Gospels and Acts"},
        {"epistles", "Themes from Selected Epistles"}}},
      {"economics",
       {{"basic-concepts", "Basic Concepts and Economic Systems"},
        {"demand-supply", "Demand, Supply and Price Determination"},
        {"consumer-behaviour", "Theory of Consumer Behaviour"},
        {"production-costs", "Production and Costs"},
        {"market-structures", "Market Structures"},
        {"national-income", "National Income"},
        {"money-banking", "Money, Banking and Financial Institutions"},
        {"public-finance", "Public Finance"},
        {"population-labour", "Population and Labour Market"},
        {"international-trade", "International Trade and Economic Organisations"},
        {"development-agriculture", "Agriculture, Industry and Development in Nigeria"}}},
      {"english",
       {{"comprehension", "Comprehension"},
        {"summary", "Summary"},
        {"lexis-structure", "Lexis and Structure"},
        {"antonyms-synonyms", "Synonyms and Antonyms"},
        {"register-idioms", "Register, Idioms and Figurative Expressions"},
        {"sentence-correction", "Sentence Interpretation and Correction"},
        {"oral-english", "Oral English"},
        {"lekki-headmaster", "The Lekki Headmaster"}}},
      {"geography",
       {{"practical-geography", "Map Reading and Practical Geography"},
        {"earth-solar-system", "The Earth and the Solar System"},
        {"rocks-landforms", "Rocks and Landforms"},
        {"weather-climate", "Weather and Climate"},
        {"human-geography", "Population, Settlement and Economic Activities"},
        {"nigeria", "Regional Geography of Nigeria"},
        {"africa-world", "Regional Geography of Africa and the World"}}},
      {"government",
       {{"basic-concepts", "Elements of Government"},
        {"forms-of-government", "Forms of Government"},
        {"federalism", "Federalism"},
        {"nigerian-constitution", "Constitutions and Constitutional Development"},
        {"legislature", "The Legislature"},
        {"executive", "The Executive"},
        {"judiciary", "The Judiciary"},
        {"electoral-systems", "Elections and Electoral Systems"},
        {"political-parties", "Political Parties and Pressure Groups"},
        {"human-rights", "Citizenship and Human Rights"},
        {"local-government", "Local Government and Public Administration"},
        {"colonial-nationalism", "Colonialism, Nationalism and Military Rule"},
        {"international-organisations", "Foreign Policy and International Organisations"}}},
      {"irs",
       {{"quran", "The Qur'an"},
        {"hadith", "The Hadith"},
        {"tawhid-fiqh", "Tawhid and Fiqh"},
        {"history", "Islamic History and Civilisation"}}},
      {"literature",
       {{"literary-devices", "Literary Devices and Figures of Speech"},
        {"prose", "Prose"},
        {"drama", "Drama"},
        {"poetry", "Poetry"},
        {"literary-appreciation", "Literary Appreciation (unseen extracts)"},
        {"oral-literature", "Oral and African Literature"},
        {"literary-criticism", "General Literary Terms"}}},
      {"mathematics",
       {{"number-theory", "Number and Numeration"},
        {"indices-logarithms", "Indices and Logarithms"},
        {"sets-mappings", "Sets and Binary Operations"},
        {"algebra", "Algebra"},
        {"sequences-series", "Sequences and Series"},
        {"matrices-determinants", "Matrices and Determinants"},
        {"geometry", "Euclidean Geometry and Mensuration"},
        {"coordinate-geometry", "Coordinate Geometry"},
        {"trigonometry", "Trigonometry"},
        {"calculus", "Calculus"},
        {"statistics-probability", "Statistics and Probability"}}},
      {"physics",
       {{"measurement-units", "Measurements and Units"},
        {"mechanics", "Scalars, Vectors and Equilibrium"},
        {"motion-forces", "Motion and Newton's Laws"},
        {"energy-power", "Work, Energy, Power and Machines"},
        {"elasticity-pressure", "Elasticity, Pressure and Fluids"},
        {"thermodynamics", "Heat and Thermal Physics"},
        {"waves-sound", "Waves and Sound"},
        {"optics", "Light and Optical Instruments"},
        {"electrostatics", "Electrostatics and Capacitors"},
        {"current-electricity", "Current Electricity"},
        {"magnetism", "Magnetism and Electromagnetism"},
        {"nuclear-physics", "Atomic, Nuclear and Modern Physics"}}},
  };
  return labels;
}

}  // namespace

std::string formatTopicKey(std::string_view topic) {
  std::string text(topic);
  bool wordStart = true;
  for (char& c : text) {
    if (c == '-' || c == '_') c = ' ';
    if (c == ' ') {
      wordStart = true;
      continue;
    }
    if (wordStart && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    wordStart = false;
  }
  return text;
}

std::string topicLabel(std::string_view subject, std::string_view topic) {
  if (topic.empty()) return {};
  const auto& labels = table();
  if (auto s = labels.find(subject); s != labels.end()) {
    if (auto t = s->second.find(topic); t != s->second.end()) return t->second;
  }
  return formatTopicKey(topic);
}

const nlohmann::json& topicLabelTable() {
  static const nlohmann::json json = [] {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [subject, labels] : table()) {
      for (const auto& [key, label] : labels) out[subject][key] = label;
    }
    return out;
  }();
  return json;
}

}  // namespace kestrel::bank
